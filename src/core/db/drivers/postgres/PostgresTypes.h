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
    // The header of a one-dimensional array in binary form: `count` elements of type `oid` follow, each as
    // encodeBinary writes it. markArrayHasNulls sets the header's null flag of the array starting at `at`.
    static void beginBinaryArray(unsigned oid, int count, QByteArray &out);
    static void markArrayHasNulls(QByteArray &out, qsizetype at);
};

} // namespace palvorenth::db
