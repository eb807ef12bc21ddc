#pragma once

#include "update/UpdateInfo.h"

#include <QString>
#include <optional>

namespace palvorenth {

// The outcome of one update check: a newer release, the latest already, or a failure with its message.
class UpdateCheckResult {
public:
    enum class Status { UPDATE_AVAILABLE, ALREADY_LATEST, FAILED };

    // A failure without a message; QFuture wants a default value.
    UpdateCheckResult() = default;

    static UpdateCheckResult updateAvailable(const QString &current, const UpdateInfo &info);
    static UpdateCheckResult alreadyLatest(const QString &current, const UpdateInfo &info);
    static UpdateCheckResult failed(const QString &current, const QString &error);

    Status getStatus() const { return m_status; }
    const QString &getCurrentVersion() const { return m_currentVersion; }
    // Absent when the check failed.
    const std::optional<UpdateInfo> &getUpdateInfo() const { return m_updateInfo; }
    // Absent unless the check failed.
    const std::optional<QString> &getError() const { return m_error; }
    bool isUpdateAvailable() const { return m_status == Status::UPDATE_AVAILABLE; }

private:
    UpdateCheckResult(Status status, QString current, std::optional<UpdateInfo> info, std::optional<QString> error);

    Status m_status = Status::FAILED;
    QString m_currentVersion;
    std::optional<UpdateInfo> m_updateInfo;
    std::optional<QString> m_error;
};

} // namespace palvorenth
