/*
 * Builds the messages a copy run sends out and turns an event's type and its carried exception
 * into text. The short constructor and log() both end in the long constructor, which stamps the
 * event with the current local time. Events made from it by withMessage() and withOutcome() are
 * copies and keep that time.
 */
#include "engine/CopyProgressEvent.h"

namespace palvorenth {

// Passes on NO_PROGRESS (-1.0), so a reader can tell an event without a fraction from one at 0.0.
CopyProgressEvent::CopyProgressEvent(EventType type, const QString &currentTable, int currentTableIndex,
                                     int totalTables, qint64 currentTableCopiedRows, qint64 currentTableTotalRows,
                                     qint64 overallCopiedRows, const QString &message, std::exception_ptr error)
    : CopyProgressEvent(type, currentTable, currentTableIndex, totalTables, currentTableCopiedRows,
                        currentTableTotalRows, overallCopiedRows, message, std::move(error), NO_PROGRESS, QString(),
                        {}) {}

CopyProgressEvent::CopyProgressEvent(EventType type, const QString &currentTable, int currentTableIndex,
                                     int totalTables, qint64 currentTableCopiedRows, qint64 currentTableTotalRows,
                                     qint64 overallCopiedRows, const QString &message, std::exception_ptr error,
                                     double overallProgress, const QString &currentAction,
                                     const QList<FailedObjectEntry> &failedObjects)
    : m_type(type), m_currentTable(currentTable), m_currentTableIndex(currentTableIndex), m_totalTables(totalTables),
      m_currentTableCopiedRows(currentTableCopiedRows), m_currentTableTotalRows(currentTableTotalRows),
      m_overallCopiedRows(overallCopiedRows), m_message(message), m_timestamp(QDateTime::currentDateTime()),
      m_error(std::move(error)), m_overallProgress(overallProgress), m_currentAction(currentAction),
      m_failedObjects(failedObjects) {}

CopyProgressEvent CopyProgressEvent::log(const QString &message) {
    return CopyProgressEvent(EventType::LOG_MESSAGE, QString(), 0, 0, 0, 0, 0, message, nullptr);
}

// The enum value is the index, so the names must stay in the order of EventType: TABLE_STARTED is
// 3 and reads the fourth entry. A type added to the enum without its name here would shift the
// names or read past the array.
QString CopyProgressEvent::typeName(EventType type) {
    static const char *const NAMES[] = {"STARTED",        "SCHEMA_STEP",     "DATA_STEP",    "TABLE_STARTED",
                                        "TABLE_PROGRESS", "TABLE_COMPLETED", "OBJECTS_STEP", "COMPLETED",
                                        "FAILED",         "LOG_MESSAGE"};
    return QString::fromLatin1(NAMES[static_cast<int>(type)]);
}

QString CopyProgressEvent::getErrorMessage() const {
    if (!m_error) {
        return QString();
    }
    try {
        // An exception_ptr gives no direct access to its exception, so it is thrown again and
        // caught at once to read its text.
        std::rethrow_exception(m_error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        // A thrown object not derived from std::exception has no what() to read.
        return QStringLiteral("unknown error");
    }
}

} // namespace palvorenth
