/*
 * Implements what driver cursors share: lookup of a column by name, typed reads and two standard
 * errors. The typed readers all go through track(), which fetches the value and notes whether it
 * was null, then leave the conversion to Value.
 */
#include "db/ResultSet.h"

#include "db/DbError.h"

namespace palvorenth::db {

void ResultSet::raiseColumnOutOfRange(int column, qsizetype count, const QString &sql) {
    throw DbError(QStringLiteral("Column index %1 is out of range (1..%2)").arg(column).arg(count),
                  QLatin1String(SqlState::INVALID_PARAMETER), sql);
}

void ResultSet::raiseNoCurrentRow(const QString &sql) {
    throw DbError(QStringLiteral("No current row"), QLatin1String(SqlState::INVALID_CURSOR_STATE), sql);
}

int ResultSet::findColumn(const QString &name) const {
    if (m_columnIndex.isEmpty()) {
        const int count = getColumnCount();
        // Runs from the last column to the first because insert() replaces an existing key, so the
        // leftmost duplicate wins: with columns ID, NAME, id the key ID is set to 3 and then
        // overwritten with 1.
        for (int i = count; i >= 1; --i)
            m_columnIndex.insert(getColumnName(i).toUpper(), i);
    }
    const auto it = m_columnIndex.constFind(name.toUpper());
    if (it == m_columnIndex.cend())
        throw DbError(QStringLiteral("The result has no column named %1").arg(name),
                      QLatin1String(SqlState::INVALID_PARAMETER));
    return it.value();
}

const Value &ResultSet::track(int column) {
    // When getValue() raises, m_wasNull is not reached and keeps the answer of the read before.
    const Value &v = getValue(column);
    m_wasNull = v.isNull();
    return v;
}

QString ResultSet::getString(int column) {
    return track(column).toString();
}
qint32 ResultSet::getInt(int column) {
    return static_cast<qint32>(track(column).toInt());
}
qint64 ResultSet::getLong(int column) {
    return track(column).toInt();
}
bool ResultSet::getBoolean(int column) {
    return track(column).toBool();
}
double ResultSet::getDouble(int column) {
    return track(column).toDouble();
}
QByteArray ResultSet::getBytes(int column) {
    return track(column).toBytes();
}

} // namespace palvorenth::db
