/*
 * Builds the record of one failure, stamped with the current local time by either constructor
 * until a caller sets another, and words where it happened.
 */
#include "model/FailedObjectEntry.h"

namespace palvorenth {

FailedObjectEntry::FailedObjectEntry() : m_timestamp(QDateTime::currentDateTime()) {}

FailedObjectEntry::FailedObjectEntry(const QString &objectName, const QString &objectType, const QString &phase,
                                     const QString &errorMessage, const QString &errorCode, const QString &failedSql,
                                     qint64 rowsCopiedBeforeFailure)
    : m_objectName(objectName), m_objectType(objectType), m_phase(phase), m_errorMessage(errorMessage),
      m_errorCode(errorCode), m_failedSql(failedSql), m_rowsCopiedBeforeFailure(rowsCopiedBeforeFailure),
      m_timestamp(QDateTime::currentDateTime()) {}

QString FailedObjectEntry::locationText() const {
    if (m_side.isEmpty()) {
        return QString();
    }
    // The two-argument arg() fills both places in one pass, so a percent sequence inside the
    // address is not taken for a placeholder.
    return m_address.isEmpty() ? QStringLiteral("on the %1").arg(m_side)
                               : QStringLiteral("on the %1 (%2)").arg(m_side, m_address);
}

} // namespace palvorenth
