/*
 * Keeps the bound parameters and the pending batch of a prepared statement and hands them to the
 * driver's hooks as flat arrays of values. Each setter goes through slot(), which checks the
 * position and marks it bound; addBatch(), executeUpdate() and executeQuery() insist that all
 * positions are marked. Rows gather in m_batch until executeBatch() or queueBatch() passes them
 * on. Typed binding goes through convert(), which returns a value unchanged when keepsForm() finds
 * it already fits.
 */
#include "db/PreparedStatement.h"

#include "db/DbError.h"
#include "db/SqlType.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QTextStream>

namespace palvorenth::db {

namespace {

// Takes an optional sign, a decimal point on either side and an exponent: "12.", ".5" and " -1e3 "
// match, while "1,5", "NaN" and an empty text do not.
bool isExactNumber(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    return pattern.match(text).hasMatch();
}

// Whether a value is already in the form a parameter of the type binds, so that converting it would give
// the same value back.
bool keepsForm(const Value &value, int target) {
    using K = Value::Kind;
    // A null carries a type code too, so a null of another type still has to be rebuilt for the
    // target.
    if (value.isNull())
        return value.typeCode() == target;
    switch (target) {
    case SqlType::TINYINT:
    case SqlType::SMALLINT:
    case SqlType::INTEGER:
    case SqlType::BIGINT:
        return value.kind() == K::Int;
    case SqlType::BIT:
    case SqlType::BOOLEAN:
        return value.kind() == K::Bool;
    case SqlType::FLOAT:
    case SqlType::REAL:
    case SqlType::DOUBLE:
        return value.kind() == K::Double;
    case SqlType::NUMERIC:
    case SqlType::DECIMAL:
        return value.kind() == K::Decimal;
    case SqlType::CHAR:
    case SqlType::VARCHAR:
    case SqlType::LONGVARCHAR:
    case SqlType::NCHAR:
    case SqlType::NVARCHAR:
    case SqlType::LONGNVARCHAR:
        return value.kind() == K::Text;
    case SqlType::CLOB:
    case SqlType::NCLOB:
        return value.kind() == K::Clob;
    case SqlType::DATE:
        return value.kind() == K::Date;
    case SqlType::TIME:
        return value.kind() == K::Time;
    case SqlType::TIMESTAMP:
        return value.kind() == K::Timestamp;
    case SqlType::BINARY:
    case SqlType::VARBINARY:
    case SqlType::LONGVARBINARY:
        return value.kind() == K::Bytes;
    case SqlType::BLOB:
        return value.kind() == K::Blob;
    // Types not listed above have no form of their own here, so a value that is not null passes
    // through as it is.
    default:
        return true;
    }
}

Value convert(const Value &value, int target) {
    if (keepsForm(value, target))
        return value;
    if (value.isNull())
        return Value::null(target);
    switch (target) {
    case SqlType::TINYINT:
    case SqlType::SMALLINT:
    case SqlType::INTEGER:
    case SqlType::BIGINT:
        return Value::fromInt(value.toInt());
    case SqlType::BIT:
    case SqlType::BOOLEAN:
        return Value::fromBool(value.toBool());
    case SqlType::FLOAT:
    case SqlType::REAL:
    case SqlType::DOUBLE:
        return Value::fromDouble(value.toDouble());
    case SqlType::NUMERIC:
    case SqlType::DECIMAL:
        // Numbers become decimals by way of their text. Text is taken only when all of it is a
        // number, and is trimmed: " 12.50 " becomes 12.50 with its scale kept, while "12 kg" falls
        // through to the error.
        switch (value.kind()) {
        case Value::Kind::Int:
        case Value::Kind::Double:
            return Value::decimal(value.toString());
        case Value::Kind::Bool:
            return Value::decimal(value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        case Value::Kind::Text:
            if (isExactNumber(value.textRef()))
                return Value::decimal(value.textRef().trimmed());
            break;
        default:
            break;
        }
        // The value is cut to 64 characters so that a huge text does not flood the message.
        throw DbError(QStringLiteral("Cannot convert value '%1' to DECIMAL").arg(value.toString().left(64)),
                      QLatin1String(SqlState::TYPE_CONVERSION));
    case SqlType::CHAR:
    case SqlType::VARCHAR:
    case SqlType::LONGVARCHAR:
    case SqlType::NCHAR:
    case SqlType::NVARCHAR:
    case SqlType::LONGNVARCHAR:
        // Binary values are read as UTF-8 text here instead of going through toString().
        if (value.kind() == Value::Kind::Bytes || value.kind() == Value::Kind::Blob)
            return Value::text(QString::fromUtf8(value.bytesRef()));
        return Value::text(value.toString());
    case SqlType::CLOB:
    case SqlType::NCLOB:
        return Value::clob(value.kind() == Value::Kind::Bytes || value.kind() == Value::Kind::Blob
                               ? QString::fromUtf8(value.bytesRef())
                               : value.toString());
    case SqlType::DATE:
        return Value::date(value.toDate());
    case SqlType::TIME:
        return Value::time(value.toTime());
    case SqlType::TIMESTAMP:
        return Value::timestamp(value.toTimestamp());
    case SqlType::BINARY:
    case SqlType::VARBINARY:
    case SqlType::LONGVARBINARY:
        return Value::bytes(value.toBytes());
    case SqlType::BLOB:
        return Value::blob(value.toBytes());
    default:
        return value;
    }
}

} // namespace

PreparedStatement::PreparedStatement(QString sql, int parameterCount)
    : m_sql(std::move(sql)), m_parameterCount(parameterCount), m_params(static_cast<size_t>(parameterCount)),
      m_bound(static_cast<size_t>(parameterCount), false) {}

// Marks the position as bound even before the caller assigns, so work that can fail belongs before
// this call. With three parameters, index 3 gives element 2, and 0 or 4 raises.
Value &PreparedStatement::slot(int index) {
    if (index < 1 || index > m_parameterCount)
        throw DbError(QStringLiteral("Parameter index %1 is out of range (1..%2)").arg(index).arg(m_parameterCount),
                      QLatin1String(SqlState::INVALID_PARAMETER), m_sql);
    m_bound[static_cast<size_t>(index - 1)] = true;
    return m_params[static_cast<size_t>(index - 1)];
}

void PreparedStatement::setNull(int index, int typeCode) {
    slot(index) = Value::null(typeCode);
}
void PreparedStatement::setString(int index, const QString &value) {
    // A null QString binds SQL NULL, while an empty one that is not null binds an empty text.
    slot(index) = value.isNull() ? Value::null(SqlType::VARCHAR) : Value::text(value);
}
void PreparedStatement::setBytes(int index, const QByteArray &value) {
    slot(index) = value.isNull() ? Value::null(SqlType::VARBINARY) : Value::bytes(value);
}

void PreparedStatement::setBinaryStream(int index, QIODevice &stream, qint64 length) {
    // Called only for its exception: a wrong index is reported before the stream has been read
    // from, so the caller's data is not used up.
    if (index < 1 || index > m_parameterCount)
        slot(index);
    QByteArray data;
    if (length > 0)
        data = stream.read(length);
    // Length 0 reads nothing and passes, whereas a negative length fails, since the size 0 differs
    // from it. The slot is touched only afterwards, so a failure keeps the earlier binding.
    if (data.size() != length)
        throw DbError(QStringLiteral("The binary stream ended after %1 of %2 bytes").arg(data.size()).arg(length),
                      QStringLiteral("22001"), m_sql);
    slot(index) = Value::blob(data);
}

void PreparedStatement::setCharacterStream(int index, QTextStream &stream, qint64 length) {
    if (index < 1 || index > m_parameterCount)
        slot(index);
    QString text;
    if (length > 0)
        text = stream.read(length);
    // QString counts UTF-16 units, so a character outside the basic plane, such as an emoji,
    // counts as two in the length.
    if (text.size() != length)
        throw DbError(
            QStringLiteral("The character stream ended after %1 of %2 characters").arg(text.size()).arg(length),
            QStringLiteral("22001"), m_sql);
    slot(index) = Value::clob(text);
}

void PreparedStatement::setObject(int index, const Value &value) {
    slot(index) = value;
}

Value PreparedStatement::converted(const Value &value, int targetTypeCode) {
    return convert(value, targetTypeCode);
}

void PreparedStatement::convertInPlace(Value &value, int targetTypeCode) {
    // Checked here as well as in convert(), which would return a copy of a value that already
    // fits.
    if (!keepsForm(value, targetTypeCode))
        value = convert(value, targetTypeCode);
}

void PreparedStatement::setObject(int index, const Value &value, int targetTypeCode) {
    if (index < 1 || index > m_parameterCount)
        slot(index);
    // Converting into a local first keeps both the old value and its bound mark when the
    // conversion fails.
    Value converted;
    try {
        converted = convert(value, targetTypeCode);
    } catch (const DbError &e) {
        // convert() does not know the statement, so its SQL is added to the error here.
        throw e.withSql(m_sql);
    }
    slot(index) = std::move(converted);
}

// Forgets the bound row only; rows already added to the batch are copies and stay pending.
void PreparedStatement::clearParameters() {
    for (auto &v : m_params)
        v = Value();
    std::fill(m_bound.begin(), m_bound.end(), false);
}

// Looks at the marks and not at the values, so a parameter bound to null counts as bound. The
// first gap is reported, counted from 1.
void PreparedStatement::requireAllBound() const {
    for (int i = 0; i < m_parameterCount; ++i)
        if (!m_bound[static_cast<size_t>(i)])
            throw DbError(QStringLiteral("No value specified for parameter %1").arg(i + 1),
                          QLatin1String(SqlState::INVALID_PARAMETER), m_sql);
}

void PreparedStatement::addBatch() {
    requireAllBound();
    // The parameters are copied and stay bound, so the next row needs to set only what changes.
    // With three parameters, the third row starts at element 6.
    m_batch.insert(m_batch.end(), m_params.begin(), m_params.end());
    ++m_batchRows;
}

void PreparedStatement::addBatchRows(const Value *rows, int rowCount) {
    if (rowCount <= 0)
        return;
    // Both factors are widened before multiplying, as 100000 rows of 30000 values would overflow
    // an int. The caller must supply that many values, and they must not lie inside m_batch, which
    // may move as it grows.
    m_batch.insert(m_batch.end(), rows, rows + static_cast<size_t>(rowCount) * static_cast<size_t>(m_parameterCount));
    m_batchRows += rowCount;
}

void PreparedStatement::clearBatch() {
    m_batch.clear();
    m_batchRows = 0;
}

std::vector<qint64> PreparedStatement::executeBatch() {
    if (m_batchRows == 0)
        return {};
    // Clears the batch on return and on an exception alike, but only after the hook has finished
    // with the pointer into m_batch.
    struct Clear {
        PreparedStatement *self;
        ~Clear() { self->clearBatch(); }
    } clear{this};
    return doExecuteBatch(m_batch.data(), m_batchRows);
}

bool PreparedStatement::queueBatch() {
    if (m_batchRows == 0)
        return true;
    // When the driver declines or raises, the rows stay pending for executeBatch(). On success
    // they are cleared at once, so the hook must not hold on to the pointer.
    if (!doQueueBatch(m_batch.data(), m_batchRows))
        return false;
    clearBatch();
    return true;
}

PreparedStatement::QueuedBatchAnswers PreparedStatement::collectQueuedBatches(int keepQueued) {
    // A negative number counts as 0, meaning collect everything. With two batches queued and
    // keepQueued 2, the call returns an empty answer without asking the driver.
    keepQueued = keepQueued < 0 ? 0 : keepQueued;
    if (doQueuedBatchCount() <= keepQueued)
        return {};
    return doCollectQueuedBatches(keepQueued);
}

qint64 PreparedStatement::executeUpdate() {
    requireAllBound();
    // The bound values stay in place after the run, so the statement can run again with only some
    // of them changed. With no parameters the pointer may be null.
    return doExecuteUpdate(m_params.data());
}

std::unique_ptr<ResultSet> PreparedStatement::executeQuery() {
    requireAllBound();
    return doExecuteQuery(m_params.data());
}

void PreparedStatement::setQueryTimeout(int seconds) {
    m_queryTimeout = seconds < 0 ? 0 : seconds;
}
void PreparedStatement::setFetchSize(int rows) {
    // 0 stands for "not set", for which effectiveFetchSize() uses 1000; negative sizes are stored
    // as 0 and so get the same.
    m_fetchSize = rows < 0 ? 0 : rows;
}

} // namespace palvorenth::db
