/*
 * Replays canned answers to database calls and records the calls, so a test can check the SQL that
 * was sent. Plain statements, prepared statements and metadata listings all turn a request into a
 * Call and hand it to the connection's respond(). That method appends the call to m_calls, looks
 * for a matching entry in m_scripts, and then builds rows, throws DbError or returns null. Scripts
 * have to be registered before the call they answer. Statements keep a reference to the
 * connection, so it must outlive them.
 */
#include "support/ScriptedConnection.h"

#include "db/DbError.h"
#include "db/PreparedStatement.h"
#include "db/Statement.h"

namespace palvorenth::test {

namespace {

// Fetch size and time-out are copied into the record at the moment of the call, so only values set
// before the SQL runs show up there.
class ScriptedStatement : public db::Statement {
public:
    explicit ScriptedStatement(ScriptedConnection &connection) : m_connection(connection) {}
    void execute(const QString &sql) override { respond(QStringLiteral("execute"), sql); }
    // Scripted rows are dropped and the count is 0 in any case; a script changes the outcome here
    // only by failing.
    qint64 executeUpdate(const QString &sql) override {
        respond(QStringLiteral("update"), sql);
        return 0;
    }
    std::unique_ptr<db::ResultSet> executeQuery(const QString &sql) override {
        return respond(QStringLiteral("query"), sql);
    }
    void setQueryTimeout(int seconds) override { m_queryTimeout = seconds; }
    void setFetchSize(int rows) override { m_fetchSize = rows; }
    void close() override {}

private:
    std::unique_ptr<db::ResultSet> respond(const QString &kind, const QString &sql) {
        return m_connection.respond({kind, sql, {}, m_fetchSize, m_queryTimeout});
    }
    ScriptedConnection &m_connection;
};

// Each question mark counts, also one inside a quoted literal. "a = ? AND b = ?" gives 2, which
// the constructor below passes to the base class as the parameter count.
int countParameters(const QString &sql) {
    return static_cast<int>(sql.count(QLatin1Char('?')));
}

class ScriptedPreparedStatement : public db::PreparedStatement {
public:
    ScriptedPreparedStatement(ScriptedConnection &connection, const QString &sql)
        : PreparedStatement(sql, countParameters(sql)), m_connection(connection) {}
    void close() override {}

protected:
    // The rows lie end to end in one flat array: with 2 parameters, the row with index 3 starts at
    // value 6. Each row is recorded as an update of its own. If a script makes one fail, the
    // DbError leaves the loop, so later rows are not recorded and no counts are returned.
    std::vector<qint64> doExecuteBatch(const db::Value *rows, int rowCount) override {
        std::vector<qint64> counts;
        for (int i = 0; i < rowCount; ++i) {
            m_connection.respond(call(QStringLiteral("update"), rows + i * getParameterCount()));
            counts.push_back(1);
        }
        return counts;
    }
    qint64 doExecuteUpdate(const db::Value *row) override {
        m_connection.respond(call(QStringLiteral("update"), row));
        return 1;
    }
    std::unique_ptr<db::ResultSet> doExecuteQuery(const db::Value *row) override {
        return m_connection.respond(call(QStringLiteral("query"), row));
    }

private:
    // The texts made here serve both the record and the lookup, so a script for certain parameters
    // must spell them as toString() does and write a null as "<null>".
    ScriptedConnection::Call call(const QString &kind, const db::Value *row) const {
        QStringList parameters;
        for (int i = 0; i < getParameterCount(); ++i) {
            parameters.append(row[i].isNull() ? QStringLiteral("<null>") : row[i].toString());
        }
        return {kind, sql(), parameters, getFetchSize(), getQueryTimeout()};
    }
    ScriptedConnection &m_connection;
};

// The key of an answer that holds only for these parameters.
QString withParameters(const QString &sql, const QStringList &parameters) {
    // The separator keeps {"a", "b"} apart from {"ab"}. An empty list still adds one separator, so
    // the result differs from the plain SQL key.
    return sql + QStringLiteral("\u001F") + parameters.join(QStringLiteral("\u001F"));
}

// Null and empty arguments give different keys: a null catalog with "S", "T" and "%" becomes
// "<null>|S|T|%", an empty one "|S|T|%".
QString joined(std::initializer_list<QString> parts) {
    QStringList list;
    for (const QString &part : parts) {
        list.append(part.isNull() ? QStringLiteral("<null>") : part);
    }
    return list.join(QLatin1Char('|'));
}

} // namespace

ScriptedConnection::ScriptedConnection(DatabaseType type, QString catalog)
    : m_type(type), m_catalog(std::move(catalog)) {}

// Inserting under an existing key replaces its entry, so the last answer() or fail() for the same
// text wins.
void ScriptedConnection::answer(const QString &sqlOrListing, const QStringList &columns, const std::vector<Row> &rows) {
    m_scripts.insert(sqlOrListing, Script{columns, rows, false, {}, {}});
}

void ScriptedConnection::fail(const QString &sqlOrListing, const QString &message, const QString &sqlState) {
    m_scripts.insert(sqlOrListing, Script{{}, {}, true, message, sqlState});
}

// Keeps call order and includes calls that failed. For a listing the text is its joined arguments,
// without the listing's name.
QStringList ScriptedConnection::sqlTexts() const {
    QStringList texts;
    for (const Call &call : m_calls) {
        texts.append(call.sql);
    }
    return texts;
}

void ScriptedConnection::answer(const QString &sql, const QStringList &parameters, const QStringList &columns,
                                const std::vector<Row> &rows) {
    answer(withParameters(sql, parameters), columns, rows);
}

// Passes no SQLSTATE, so the failure carries the default 42000.
void ScriptedConnection::fail(const QString &sql, const QStringList &parameters, const QString &message) {
    fail(withParameters(sql, parameters), message);
}

// The call is recorded before any lookup, so one that ends in an exception is still visible in
// calls().
std::unique_ptr<db::ResultSet> ScriptedConnection::respond(Call call) {
    m_calls.append(call);
    // A listing answers to "getColumns|catalog|schema|table|%" first, then to "getColumns" alone.
    const bool listing = call.kind.startsWith(QLatin1String("get"));
    QString key = listing ? call.kind + QLatin1Char('|') + call.sql : call.sql;
    if (listing && !m_scripts.contains(key)) {
        key = call.kind;
    }
    // Parameters are tried first, so an answer for {"7"} beats a general one for the same SQL,
    // whichever was registered later.
    auto found = m_scripts.constFind(withParameters(key, call.parameters));
    if (found == m_scripts.constEnd()) {
        found = m_scripts.constFind(key);
    }
    if (found == m_scripts.constEnd()) {
        if (call.kind == QLatin1String("execute") || call.kind == QLatin1String("update")) {
            return nullptr; // statements without a script succeed
        }
        // Only queries and listings get here, and their callers expect rows. A test that wants an
        // empty result must script the columns without rows. For a listing, key is by now just its
        // name; the arguments travel as the SQL text.
        throw db::DbError(QStringLiteral("No scripted answer for: ") + key, QStringLiteral("42000"), call.sql);
    }
    const Script &script = found.value();
    if (script.fails) {
        throw db::DbError(script.message, script.sqlState, call.sql);
    }
    // Every call gets a new result set filled from the script, which stays unchanged and can
    // answer again.
    auto rows = db::MemoryResultSet::withColumns(script.columns);
    for (const Row &row : script.rows) {
        rows->addRow(row);
    }
    return rows;
}

std::unique_ptr<db::Statement> ScriptedConnection::createStatement() {
    return std::make_unique<ScriptedStatement>(*this);
}

std::unique_ptr<db::PreparedStatement> ScriptedConnection::prepareStatement(const QString &sql) {
    return std::make_unique<ScriptedPreparedStatement>(*this, sql);
}

std::unique_ptr<db::ResultSet> ScriptedConnection::getTables(const QString &catalog, const QString &schemaPattern,
                                                             const QString &tableNamePattern,
                                                             const QStringList &types) {
    // The types form one comma-separated part of the key, as in "getTables|ORCL|APP|%|TABLE,VIEW".
    return respond({QStringLiteral("getTables"),
                    joined({catalog, schemaPattern, tableNamePattern, types.join(QLatin1Char(','))}),
                    {},
                    0,
                    0});
}

std::unique_ptr<db::ResultSet> ScriptedConnection::getColumns(const QString &catalog, const QString &schemaPattern,
                                                              const QString &tableNamePattern,
                                                              const QString &columnNamePattern) {
    return respond({QStringLiteral("getColumns"),
                    joined({catalog, schemaPattern, tableNamePattern, columnNamePattern}),
                    {},
                    0,
                    0});
}

std::unique_ptr<db::ResultSet> ScriptedConnection::getPrimaryKeys(const QString &catalog, const QString &schema,
                                                                  const QString &table) {
    return respond({QStringLiteral("getPrimaryKeys"), joined({catalog, schema, table}), {}, 0, 0});
}

std::unique_ptr<db::ResultSet> ScriptedConnection::getImportedKeys(const QString &catalog, const QString &schema,
                                                                   const QString &table) {
    return respond({QStringLiteral("getImportedKeys"), joined({catalog, schema, table}), {}, 0, 0});
}

std::unique_ptr<db::ResultSet> ScriptedConnection::getIndexInfo(const QString &catalog, const QString &schema,
                                                                const QString &table, bool unique, bool approximate) {
    // Both flags enter the key as words: false and false give "getIndexInfo|ORCL|APP|T|all|exact".
    return respond({QStringLiteral("getIndexInfo"),
                    joined({catalog, schema, table, unique ? QStringLiteral("unique") : QStringLiteral("all"),
                            approximate ? QStringLiteral("approximate") : QStringLiteral("exact")}),
                    {},
                    0,
                    0});
}

} // namespace palvorenth::test
