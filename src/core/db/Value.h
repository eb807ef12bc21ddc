#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <variant>

class QIODevice;

namespace palvorenth::db {

// One SQL value as it moves between a result and a binding: a null that remembers its generic type
// code, or an integer, floating, exact decimal (kept as its text, so 38 digits survive), text, bytes,
// date, time, timestamp with microseconds, boolean, or a large character / binary object.
// Scalars live inside the value; texts and bytes are Qt's implicitly shared containers, so copying a
// value between a result and a batch never copies the payload.
class Value {
public:
    enum class Kind : quint8 { Null, Bool, Int, Double, Decimal, Text, Bytes, Date, Time, Timestamp, Clob, Blob };

    struct Date {
        qint32 year = 1970;
        qint8 month = 1;
        qint8 day = 1;
        bool operator==(const Date &) const = default;
    };
    struct Time {
        qint8 hour = 0;
        qint8 minute = 0;
        qint8 second = 0;
        qint32 microsecond = 0;
        bool operator==(const Time &) const = default;
    };
    struct Timestamp {
        Date date;
        Time time;
        bool operator==(const Timestamp &) const = default;
    };

    // A null of unknown type.
    Value() = default;

    static Value null(int typeCode);
    static Value fromBool(bool value);
    static Value fromInt(qint64 value);
    static Value fromDouble(double value);
    // An exact number written as text ("-12.50", "12345678901234567890123456789012345678").
    static Value decimal(const QString &digits);
    static Value text(const QString &value);
    static Value bytes(const QByteArray &value);
    // The same from a temporary, taken over as it is: a decoder making millions of values saves the
    // shared count's two atomic updates a copy costs.
    static Value decimal(QString &&digits);
    static Value text(QString &&value);
    static Value bytes(QByteArray &&value);
    static Value date(Date value);
    static Value time(Time value);
    static Value timestamp(Timestamp value);
    // A large character object (CLOB, TEXT, NCLOB ...).
    static Value clob(const QString &value);
    // A large binary object (BLOB, BYTEA, VARBINARY(MAX) ...).
    static Value blob(const QByteArray &value);

    Kind kind() const noexcept { return m_kind; }
    bool isNull() const noexcept { return m_kind == Kind::Null; }
    bool isLob() const noexcept { return m_kind == Kind::Clob || m_kind == Kind::Blob; }
    // The generic type code a null carries (SqlType::NULL_TYPE when unknown); for other kinds the code
    // that fits the kind (BIGINT, DOUBLE, DECIMAL, VARCHAR, VARBINARY, DATE, TIME, TIMESTAMP, BOOLEAN,
    // CLOB, BLOB).
    int typeCode() const noexcept;

    // Conversions; a value that cannot be converted raises DbError with SQLSTATE 22018.
    // Null gives false / 0 / empty.
    bool toBool() const;
    qint64 toInt() const;
    double toDouble() const;
    // The text form: decimals as written, dates "yyyy-MM-dd", times "HH:mm:ss[.ffffff]", timestamps
    // "yyyy-MM-dd HH:mm:ss[.ffffff]", booleans "true"/"false", bytes as lower-case hex. A null gives a
    // null QString.
    QString toString() const;
    // Bytes and blobs as they are; text as UTF-8; null gives a null QByteArray.
    QByteArray toBytes() const;
    Date toDate() const;
    Time toTime() const;
    Timestamp toTimestamp() const;

    // Direct access without conversion; only valid for the matching kinds.
    const QString &textRef() const;     // Decimal, Text, Clob
    const QByteArray &bytesRef() const; // Bytes, Blob

    // Large objects: length in characters (Clob, Text) or bytes (Blob, Bytes); a substring from a
    // 1-based position; a read-only stream over the content (UTF-8 for character objects).
    qint64 length() const;
    QString substring(qint64 position, qint64 count) const;
    QByteArray byteRange(qint64 position, qint64 count) const;
    std::unique_ptr<QIODevice> openStream() const;

    // Same kind and same content (nulls compare equal whatever their type code).
    bool operator==(const Value &other) const;

    static QString formatDate(Date value);
    static QString formatTime(Time value);
    static QString formatTimestamp(Timestamp value);
    // Parse the text forms above (also "yyyy-MM-ddTHH:mm:ss" and up to nine fraction digits, of which
    // six are kept); nothing when the text is not such a form.
    static bool parseDate(QStringView text, Date &out);
    static bool parseTime(QStringView text, Time &out);
    static bool parseTimestamp(QStringView text, Timestamp &out);

private:
    using Storage = std::variant<std::monostate, bool, qint64, double, QString, QByteArray, Date, Time, Timestamp>;
    Value(Kind kind, Storage storage) : m_kind(kind), m_storage(std::move(storage)) {}

    Kind m_kind = Kind::Null;
    int m_nullType = 0;
    Storage m_storage;
};

} // namespace palvorenth::db
