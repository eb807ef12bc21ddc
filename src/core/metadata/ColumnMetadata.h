#pragma once

#include <QString>

namespace palvorenth {

// One column of a source table as the catalogue describes it. A null QString stands for an absent text.
class ColumnMetadata {
public:
    ColumnMetadata() = default;
    // Remarks are read from the listings for completeness; nothing uses them further.
    ColumnMetadata(const QString &name, const QString &typeName, int dataType, int columnSize, int decimalDigits,
                   bool nullable, const QString &defaultValue, const QString &remarks);

    const QString &getName() const { return m_name; }
    void setName(const QString &value) { m_name = value; }
    // The engine's own type name as reported (VARCHAR2, NUMBER, varchar, int4 ...).
    const QString &getTypeName() const { return m_typeName; }
    void setTypeName(const QString &value) { m_typeName = value; }
    // Generic SQL type code (db::SqlType numbering).
    int getDataType() const { return m_dataType; }
    void setDataType(int value) { m_dataType = value; }
    // Length or precision.
    int getColumnSize() const { return m_columnSize; }
    void setColumnSize(int value) { m_columnSize = value; }
    // Scale; 0 when the database reports none.
    int getDecimalDigits() const { return m_decimalDigits; }
    void setDecimalDigits(int value) { m_decimalDigits = value; }
    bool isNullable() const { return m_nullable; }
    void setNullable(bool value) { m_nullable = value; }
    // Default expression as reported (generic path only); null when there is none.
    const QString &getDefaultValue() const { return m_defaultValue; }
    void setDefaultValue(const QString &value) { m_defaultValue = value; }
    const QString &getRemarks() const { return m_remarks; }
    void setRemarks(const QString &value) { m_remarks = value; }
    // A computed column whose value the database derives; never inserted into.
    bool isVirtualColumn() const { return m_virtualColumn; }
    void setVirtualColumn(bool value) { m_virtualColumn = value; }

    // "NAME TYPE" and "(size)" when the size is above 0.
    QString toString() const;

    bool operator==(const ColumnMetadata &) const = default;

private:
    QString m_name;
    QString m_typeName;
    int m_dataType = 0;
    int m_columnSize = 0;
    int m_decimalDigits = 0;
    bool m_nullable = true;
    QString m_defaultValue;
    QString m_remarks;
    bool m_virtualColumn = false;
};

} // namespace palvorenth
