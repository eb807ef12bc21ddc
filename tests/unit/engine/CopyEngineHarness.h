#pragma once

#include "FakeDatabase.h"
#include "database/postgres/engine/PostgreSqlCopyEngine.h"
#include "engine/CopyTaskConfig.h"
#include "engine/ErrorResolutionHandler.h"
#include "rule/RuleEngine.h"

#include <QMap>
#include <QMutex>
#include <QTemporaryDir>
#include <deque>

namespace palvorenth::test {

// Answers failures from a script (IGNORE once the script is used up) and remembers what it was asked.
class ScriptedResolutionHandler : public ErrorResolutionHandler {
public:
    explicit ScriptedResolutionHandler(std::deque<ErrorResolution> answers = {}) : m_answers(std::move(answers)) {}
    ErrorResolution resolveError(const FailedObjectEntry &entry) override {
        asked.append(entry);
        if (m_answers.empty())
            return ErrorResolution::IGNORE;
        const ErrorResolution answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    QList<FailedObjectEntry> asked;

private:
    std::deque<ErrorResolution> m_answers;
};

// A PostgreSQL-to-PostgreSQL run over two fake databases, with a recording progress listener, scripted rule
// evaluations per table and counters for the pool service.
class CopyEngineHarness {
public:
    CopyEngineHarness();

    // Source table with an integer "id" primary key and the given extra text columns; rows id 1..rowCount.
    TableMetadata addSourceTable(const QString &name, int rowCount, const QStringList &textColumns = {"name"});
    CopyRunServices services();
    std::unique_ptr<PostgreSqlCopyEngine> makeEngine(std::shared_ptr<ErrorResolutionHandler> handler = nullptr);
    QList<CopyProgressEvent> events() const;
    QList<CopyProgressEvent> eventsOfType(CopyProgressEvent::EventType type) const;
    QStringList logLines() const;
    const CopyProgressEvent &finalEvent() const;

    FakeDatabase source{QStringLiteral("src")};
    FakeDatabase target{QStringLiteral("eng")};
    CopyTaskConfig config;
    QList<TableMetadata> tables;
    QMap<QString, RuleEngine::EvaluationResult> evaluations;
    QString unreachableMessage; // set: the target pool refuses with this message
    int poolsClosed = 0;
    std::function<void(const CopyProgressEvent &)> onEvent;
    QTemporaryDir folder;

private:
    mutable QMutex m_mutex;
    QList<CopyProgressEvent> m_events;
    mutable CopyProgressEvent m_last{CopyProgressEvent::log(QString())};
};

} // namespace palvorenth::test
