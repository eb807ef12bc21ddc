#pragma once

#include "db/Value.h"

#include <QByteArray>
#include <QString>

namespace palvorenth::db {

// PostgreSQL type OIDs to generic type codes and natural values, and values to PostgreSQL's text forms.
class PostgresTypes {
public:
    static int sqlType(unsigned oid);
    static QString typeName(unsigned oid);
    // The generic code for a type name from pg_type (domains resolved by the caller).
    static int sqlTypeForName(const QString &typeName);

    // A value from its text form as the server sends it.
    static Value decode(unsigned oid, const char *text, int length);

    // The text form the server reads back. Bytes give "\x<hex>". Appends to `out`.
    static void encodeText(const Value &value, QByteArray &out);
    // The same, escaped for COPY's text format (nulls as \N).
    static void encodeCopy(const Value &value, QByteArray &out, QByteArray &scratch);

    // COPY's binary format for a value going into a column of type `oid`: the field's length and its
    // bytes (nulls as length -1). Only pairings whose binary form reads back exactly as the text form
    // would are taken: canEncodeBinary tells which; encodeBinary may only be called for those.
    static bool canEncodeBinary(unsigned oid, const Value &value);
    static void encodeBinary(unsigned oid, const Value &value, QByteArray &out);
    // Whether encodeBinary knows the type at all, so that an array of it can be sent in binary form; the
    // type's name as the server knows it ("int8", "varchar", ...) is then typeName(oid).
    static bool hasBinaryForm(unsigned oid);
    // A row of COPY's binary format: the number of fields, then each as encodeBinary writes it.
    static void encodeBinaryRow(const unsigned *oids, const Value *row, int columnCount, QByteArray &out);
    // Column `column` of `rowCount` rows (each `rowWidth` values, one after another in `rows`) as a
    // one-dimensional array of type `oid` in binary form, appended to `out`; every value must be one that
    // canEncodeBinary takes.
    static void encodeBinaryArray(unsigned oid, const Value *rows, int rowCount, int rowWidth, int column,
                                  QByteArray &out);
};

} // namespace palvorenth::db
