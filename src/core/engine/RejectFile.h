#pragma once

#include "engine/RefusedRow.h"

#include <QFile>
#include <QList>
#include <QString>

namespace palvorenth {

namespace db {
class Value;
} // namespace db
class ColumnMetadata;

// The rows of one table that the target refused, written as they come so they can be mended and loaded
// again: CSV (RFC 4180) with a header of the insert's columns, in the insert's order, followed by two
// columns of our own, the database's SQLSTATE and its reason. A null is an empty field, an empty text
// the quoted empty field "" (as PostgreSQL's CSV format reads them); bytes are \x followed by hex
// digits; dates and times in ISO form. The file is created on the first refused row, readable by its
// owner only, and never replaces an existing file.
class RejectFile {
public:
    RejectFile(QString path, QList<ColumnMetadata> columns);

    // Writes the refused rows of a batch whose rows lie one after another, columns.size() values each.
    // Raises std::runtime_error when the file cannot be created or written: a refused row must never be
    // dropped without a trace.
    void write(const db::Value *batchRows, const RefusedRows &refused);

    const QString &path() const { return m_path; }
    qint64 rowCount() const { return m_rows; }

    static QString csvField(const QString &text);
    static QString csvValue(const db::Value &value);

private:
    void open();

    QString m_path;
    QList<ColumnMetadata> m_columns;
    QFile m_file;
    qint64 m_rows = 0;
};

} // namespace palvorenth
