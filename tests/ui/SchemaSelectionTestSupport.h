/*
 * Test doubles for the two interfaces a wizard step works against. One answers questions about
 * engine and connection settings from values the test has put in, and the other writes down each
 * call made to it. Both hold plain state only, so a test sets them up first and reads them back
 * afterwards.
 */
#pragma once

#include "model/ConnectionConfig.h"
#include "model/DatabaseType.h"
#include "ui/wizard/ProgressController.h"
#include "ui/wizard/StepSources.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace palvorenth::ui::test {

// The connection step as the schema step reads it: one engine and the source's settings (the target's
// too, unless a target is set).
class StandInConnection : public ConnectionSource {
public:
    // The engine also goes into the source settings, so both getters agree from the start.
    explicit StandInConnection(DatabaseType engine = DatabaseType::POSTGRESQL) : m_engine(engine) {
        m_source.setDatabaseType(engine);
    }
    ConnectionConfig getSourceConfig() const override { return m_source; }
    // Worked out on each call: until a target is set, a later setSource changes the target as
    // well.
    ConnectionConfig getTargetConfig() const override { return m_target.value_or(m_source); }
    DatabaseType getSelectedDatabaseType() const override { return m_engine; }
    void setSource(const ConnectionConfig &source) {
        m_source = source;
        // Settings without a type leave the engine as it was.
        if (source.getDatabaseType()) {
            m_engine = *source.getDatabaseType();
        }
    }

    void setTarget(const ConnectionConfig &target) { m_target = target; }

private:
    DatabaseType m_engine;
    ConnectionConfig m_source;
    std::optional<ConnectionConfig> m_target;
};

// Records what a step shows through the wizard's progress window.
class RecordingProgress : public ProgressController {
public:
    void show(const QString &title, const QString &message, const QString &prompt,
              std::function<void()> onCancel) override {
        ++shows;
        shown = true;
        titles.append(title);
        messages.append(message);
        confirmPrompt = prompt;
        cancel = std::move(onCancel);
    }
    void updateMessage(const QString &message) override { messages.append(message); }
    void updateProgress(int current, int total, const QString &message) override {
        ++progressCalls;
        lastCurrent = current;
        lastTotal = total;
        messages.append(message);
    }
    void hide() override {
        ++hides;
        shown = false;
    }

    int shows = 0;
    int hides = 0;
    int progressCalls = 0;
    int lastCurrent = 0;
    int lastTotal = 0;
    bool shown = false;
    QStringList titles;
    // Texts from show, updateMessage and updateProgress together, in call order.
    QStringList messages;
    QString confirmPrompt;
    // Callback of the latest show, kept after hide; calling it while empty throws
    // std::bad_function_call.
    std::function<void()> cancel;
};

} // namespace palvorenth::ui::test
