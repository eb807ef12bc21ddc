/*
 * Fills a column description and renders it as short text; the constructor takes no virtual flag,
 * so a computed column must be marked through setVirtualColumn afterwards.
 */
#include "metadata/ColumnMetadata.h"

namespace palvorenth {

ColumnMetadata::ColumnMetadata(const QString &name, const QString &typeName, int dataType, int columnSize,
                               int decimalDigits, bool nullable, const QString &defaultValue, const QString &remarks)
    : m_name(name), m_typeName(typeName), m_dataType(dataType), m_columnSize(columnSize),
      m_decimalDigits(decimalDigits), m_nullable(nullable), m_defaultValue(defaultValue), m_remarks(remarks) {}

QString ColumnMetadata::toString() const {
    QString text = m_name + QLatin1Char(' ') + m_typeName;
    // A size of 20 gives "NAME VARCHAR(20)"; zero or a negative size leaves the type alone.
    if (m_columnSize > 0) {
        text += QLatin1Char('(') + QString::number(m_columnSize) + QLatin1Char(')');
    }
    return text;
}

} // namespace palvorenth
