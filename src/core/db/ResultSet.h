#pragma once

#include "db/Value.h"

#include <QHash>
#include <QString>

namespace palvorenth::db {

// A forward-only, read-only cursor over the rows of a query or a metadata listing. Columns count from 1.
// Drivers hold about one fetch of rows at a time, never the whole result. Move-only through unique_ptr;
// the destructor releases the cursor and never throws.
class ResultSet {
public:
    ResultSet() = default;
    ResultSet(const ResultSet &) = delete;
    ResultSet &operator=(const ResultSet &) = delete;
    virtual ~ResultSet() = default;

    // Steps to the next row; false after the last one.
    virtual bool next() = 0;
    virtual int getColumnCount() const = 0;
    // Column label as the query or listing names it.
    virtual QString getColumnName(int column) const = 0;
    // Generic SQL type code of a column (SqlType).
    virtual int getColumnType(int column) const = 0;
    // The engine's own type name of a column ("int4", "VARCHAR2", "decimal" ...).
    virtual QString getColumnTypeName(int column) const = 0;
    // The current row's value in its natural type. The reference stays valid until the next call of
    // next() or close(). Raises DbError when there is no current row or the column is out of range.
    virtual const Value &getValue(int column) = 0;
    // The current row's value written into `into`, for a reader that keeps it: a driver may decode it
    // straight there instead of into a value of its own that is then copied.
    virtual void readValue(int column, Value &into) { into = getValue(column); }
    // The current row's columns 1..count written into `into[0]`..`into[count - 1]`, as readValue writes
    // them one by one: a reader of whole rows pays what a call costs (checks, locks) once a row.
    virtual void readRow(Value *into, int count) {
        for (int c = 0; c < count; ++c)
            readValue(c + 1, into[c]);
    }
    // Releases the cursor early; further calls of next() return false. May raise DbError.
    virtual void close() = 0;
    // How many rows the following fetches ask for, for a reader that learns the size of its rows while it
    // reads them. A driver that cannot change it mid-read keeps the size it started with.
    virtual void setFetchSize(int rows) { (void)rows; }

    // Position of a column by name (case-insensitive, first match); DbError when there is none.
    int findColumn(const QString &name) const;
    const Value &getValue(const QString &columnName) { return getValue(findColumn(columnName)); }

    // Convenience readers; a null gives a null QString / 0 / false and sets wasNull().
    QString getString(int column);
    QString getString(const QString &columnName) { return getString(findColumn(columnName)); }
    qint32 getInt(int column);
    qint32 getInt(const QString &columnName) { return getInt(findColumn(columnName)); }
    qint64 getLong(int column);
    qint64 getLong(const QString &columnName) { return getLong(findColumn(columnName)); }
    bool getBoolean(int column);
    bool getBoolean(const QString &columnName) { return getBoolean(findColumn(columnName)); }
    double getDouble(int column);
    double getDouble(const QString &columnName) { return getDouble(findColumn(columnName)); }
    QByteArray getBytes(int column);
    QByteArray getBytes(const QString &columnName) { return getBytes(findColumn(columnName)); }
    // Whether the last value read through a convenience reader was null.
    bool wasNull() const { return m_wasNull; }

protected:
    // The errors every result raises for a column outside 1..count and for a read without a current row.
    static void requireColumn(int column, qsizetype count, const QString &sql) {
        if (column < 1 || column > count)
            raiseColumnOutOfRange(column, count, sql);
    }
    [[noreturn]] static void raiseColumnOutOfRange(int column, qsizetype count, const QString &sql);
    [[noreturn]] static void raiseNoCurrentRow(const QString &sql);

private:
    const Value &track(int column);

    mutable QHash<QString, int> m_columnIndex;
    bool m_wasNull = false;
};

} // namespace palvorenth::db
