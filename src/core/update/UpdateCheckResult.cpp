/*
 * Builds each outcome through a named factory over one private constructor, so a success holds an
 * UpdateInfo and no error, and a failure the reverse.
 */
#include "update/UpdateCheckResult.h"

#include <utility>

namespace palvorenth {

UpdateCheckResult::UpdateCheckResult(Status status, QString current, std::optional<UpdateInfo> info,
                                     std::optional<QString> error)
    : m_status(status), m_currentVersion(std::move(current)), m_updateInfo(std::move(info)), m_error(std::move(error)) {
}

UpdateCheckResult UpdateCheckResult::updateAvailable(const QString &current, const UpdateInfo &info) {
    return UpdateCheckResult(Status::UPDATE_AVAILABLE, current, info, std::nullopt);
}

// Carries the document as well, so a caller can still use its release data when nothing newer
// exists.
UpdateCheckResult UpdateCheckResult::alreadyLatest(const QString &current, const UpdateInfo &info) {
    return UpdateCheckResult(Status::ALREADY_LATEST, current, info, std::nullopt);
}

UpdateCheckResult UpdateCheckResult::failed(const QString &current, const QString &error) {
    return UpdateCheckResult(Status::FAILED, current, std::nullopt, error);
}

} // namespace palvorenth
