#pragma once

#include <QDateTime>
#include <QString>

namespace palvorenth {

// One object that failed during a copy run; feeds the failure question, the report and the rerun profile.
class FailedObjectEntry {
public:
    FailedObjectEntry();
    FailedObjectEntry(const QString &objectName, const QString &objectType, const QString &phase,
                      const QString &errorMessage, const QString &errorCode, const QString &failedSql,
                      qint64 rowsCopiedBeforeFailure);

    const QString &getObjectName() const { return m_objectName; }
    void setObjectName(const QString &value) { m_objectName = value; }
    const QString &getObjectType() const { return m_objectType; }
    void setObjectType(const QString &value) { m_objectType = value; }
    const QString &getPhase() const { return m_phase; }
    void setPhase(const QString &value) { m_phase = value; }
    const QString &getErrorMessage() const { return m_errorMessage; }
    void setErrorMessage(const QString &value) { m_errorMessage = value; }
    const QString &getErrorCode() const { return m_errorCode; }
    void setErrorCode(const QString &value) { m_errorCode = value; }
    const QString &getFailedSql() const { return m_failedSql; }
    void setFailedSql(const QString &value) { m_failedSql = value; }
    qint64 getRowsCopiedBeforeFailure() const { return m_rowsCopiedBeforeFailure; }
    void setRowsCopiedBeforeFailure(qint64 value) { m_rowsCopiedBeforeFailure = value; }
    // Which connection the failure happened on: "source", "target", or empty when unknown; and that side's
    // address as shown to users (never with a password).
    const QString &getSide() const { return m_side; }
    void setSide(const QString &value) { m_side = value; }
    const QString &getAddress() const { return m_address; }
    void setAddress(const QString &value) { m_address = value; }
    // "on the target (address)" / "on the source"; empty when the side is unknown.
    QString locationText() const;
    const QDateTime &getTimestamp() const { return m_timestamp; }
    void setTimestamp(const QDateTime &value) { m_timestamp = value; }

private:
    QString m_objectName;
    QString m_objectType;
    QString m_phase;
    QString m_errorMessage;
    QString m_errorCode;
    QString m_failedSql;
    qint64 m_rowsCopiedBeforeFailure = 0;
    QString m_side;
    QString m_address;
    QDateTime m_timestamp;
};

} // namespace palvorenth
