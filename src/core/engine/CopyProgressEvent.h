#pragma once

#include "engine/CopyRunOutcome.h"
#include "model/FailedObjectEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <exception>
#include <optional>

namespace palvorenth {

// One message from a copy run to the outside world. Immutable once built; its failure list is a private copy,
// so a receiver may keep it and read it on another thread.
class CopyProgressEvent {
public:
    enum class EventType {
        STARTED,
        SCHEMA_STEP,
        DATA_STEP,
        TABLE_STARTED,
        TABLE_PROGRESS,
        TABLE_COMPLETED,
        OBJECTS_STEP,
        COMPLETED,
        FAILED,
        LOG_MESSAGE
    };

    static constexpr double NO_PROGRESS = -1.0;

    CopyProgressEvent(EventType type, const QString &currentTable, int currentTableIndex, int totalTables,
                      qint64 currentTableCopiedRows, qint64 currentTableTotalRows, qint64 overallCopiedRows,
                      const QString &message, std::exception_ptr error);
    CopyProgressEvent(EventType type, const QString &currentTable, int currentTableIndex, int totalTables,
                      qint64 currentTableCopiedRows, qint64 currentTableTotalRows, qint64 overallCopiedRows,
                      const QString &message, std::exception_ptr error, double overallProgress,
                      const QString &currentAction, const QList<FailedObjectEntry> &failedObjects);

    // A free-text line: no table, all counts 0, no fraction.
    static CopyProgressEvent log(const QString &message);
    static QString typeName(EventType type);

    EventType getType() const { return m_type; }
    const QString &getCurrentTable() const { return m_currentTable; }
    int getCurrentTableIndex() const { return m_currentTableIndex; }
    int getTotalTables() const { return m_totalTables; }
    qint64 getCurrentTableCopiedRows() const { return m_currentTableCopiedRows; }
    qint64 getCurrentTableTotalRows() const { return m_currentTableTotalRows; }
    qint64 getOverallCopiedRows() const { return m_overallCopiedRows; }
    const QString &getMessage() const { return m_message; }
    const QDateTime &getTimestamp() const { return m_timestamp; }
    std::exception_ptr getError() const { return m_error; }
    // The error's own text, or an empty text when the event carries none.
    QString getErrorMessage() const;
    double getOverallProgress() const { return m_overallProgress; }
    const QString &getCurrentAction() const { return m_currentAction; }
    const QList<FailedObjectEntry> &getFailedObjects() const { return m_failedObjects; }
    // On the final event only: how the run ended and its figures.
    const std::optional<CopyRunOutcome> &getOutcome() const { return m_outcome; }
    CopyProgressEvent withMessage(const QString &message) const {
        CopyProgressEvent event = *this;
        event.m_message = message;
        return event;
    }
    CopyProgressEvent withOutcome(const CopyRunOutcome &outcome) const {
        CopyProgressEvent event = *this;
        event.m_outcome = outcome;
        return event;
    }

private:
    EventType m_type;
    QString m_currentTable;
    int m_currentTableIndex;
    int m_totalTables;
    qint64 m_currentTableCopiedRows;
    qint64 m_currentTableTotalRows;
    qint64 m_overallCopiedRows;
    QString m_message;
    QDateTime m_timestamp;
    std::exception_ptr m_error;
    double m_overallProgress = NO_PROGRESS;
    QString m_currentAction;
    QList<FailedObjectEntry> m_failedObjects;
    std::optional<CopyRunOutcome> m_outcome;
};

} // namespace palvorenth
