/*
 * Writes refused rows as CSV lines, each ending in the SQLSTATE and the reason. The first write()
 * with a refused row calls open(), which settles the final file name and puts the header down;
 * later calls append to the same open m_file. csvValue() turns a database value into a field and
 * hands texts to csvField() for quoting. m_rows grows only once a batch's lines have been flushed.
 */
#include "engine/RejectFile.h"

#include "db/Value.h"
#include "io/UniqueFile.h"
#include "metadata/ColumnMetadata.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace palvorenth {

RejectFile::RejectFile(QString path, QList<ColumnMetadata> columns)
    : m_path(std::move(path)), m_columns(std::move(columns)) {}

QString RejectFile::csvField(const QString &text) {
    // Empty text is quoted to keep it apart from a null, which csvValue() leaves bare. isEmpty()
    // is tested first because front() and back() need at least one character. The text a"b becomes
    // "a""b".
    const bool quoted = text.isEmpty() || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                        text.front().isSpace() || text.back().isSpace();
    if (!quoted)
        return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString RejectFile::csvValue(const db::Value &value) {
    using Kind = db::Value::Kind;
    switch (value.kind()) {
    case Kind::Null:
        return QString();
    case Kind::Bytes:
    case Kind::Blob:
        return QStringLiteral("\\x") + QString::fromLatin1(value.bytesRef().toHex());
    default:
        return csvField(value.toString());
    }
}

void RejectFile::open() {
    // Created with owner-only rights from the start (the rows are the user's data), under a name of its own:
    // another run of the same second keeps its file.
    try {
        // The name really created replaces the one asked for, so path() and the error messages
        // name the actual file.
        m_path = UniqueFile::create(m_file, m_path);
    } catch (const std::exception &e) {
        throw std::runtime_error(QStringLiteral("Cannot create the reject file %1: %2")
                                     .arg(m_path, QString::fromUtf8(e.what()))
                                     .toStdString());
    }
    QStringList header;
    for (const ColumnMetadata &column : m_columns)
        header << csvField(column.getName());
    header << QStringLiteral("reject_sqlstate") << QStringLiteral("reject_reason");
    m_file.write((header.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
}

void RejectFile::write(const db::Value *batchRows, const RefusedRows &refused) {
    if (refused.isEmpty())
        return;
    if (!m_file.isOpen()) {
        m_file.setFileName(m_path);
        open();
    }
    const auto width = static_cast<size_t>(m_columns.size());
    QString text;
    for (const RefusedRow &row : refused) {
        // With 3 columns, the row at position 2 starts at value 6 of the batch.
        const db::Value *values = batchRows + static_cast<size_t>(row.position) * width;
        QStringList fields;
        for (size_t c = 0; c < width; ++c)
            fields << csvValue(values[c]);
        fields << csvField(row.error.sqlState()) << csvField(row.error.message());
        text += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    const QByteArray bytes = text.toUtf8();
    if (m_file.write(bytes) != bytes.size() || !m_file.flush())
        throw std::runtime_error(
            QStringLiteral("Cannot write the reject file %1: %2").arg(m_path, m_file.errorString()).toStdString());
    m_rows += refused.size();
}

} // namespace palvorenth
