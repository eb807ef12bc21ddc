/*
 * Implements an in-memory database behind the db:: interfaces that reports itself as PostgreSQL
 * and understands a small set of statements by matching their text. Plain statements go to
 * FakeDatabase::execute, prepared queries to FakeDatabase::select, and prepared inserts are
 * checked and then staged on their connection. Staged rows reach the shared tables at once under
 * auto-commit and otherwise on commit, while queued batches are applied when they are collected.
 * Tests script failures and refusals beforehand and read the logs and counters afterwards. The
 * FakeDatabase methods here that touch shared state lock its mutex themselves and do not call one
 * another while holding it. Connections and statements keep references to the database, so it must
 * outlive them.
 */
#include "FakeDatabase.h"

#include "db/DbError.h"
#include "db/MemoryResultSet.h"
#include "db/SqlType.h"

#include <QRegularExpression>
#include <deque>

namespace palvorenth::test {

namespace {

// The keyword is spliced in as a regular expression, so callers may pass groups such as an
// optional ONLY. The name ends at a blank or an opening parenthesis: after INSERT INTO, the text
// s."T"(a) yields T. The search is not anchored, and no match gives an empty string.
QString nameAfter(const QString &sql, const QString &keywordPattern) {
    const QRegularExpression re(keywordPattern + QStringLiteral("\\s+([^\\s(]+)"),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    return m.hasMatch() ? FakeDatabase::bareName(m.captured(1)) : QString();
}

// The comma-separated names after the keyword (TRUNCATE TABLE a, b), up to a following keyword.
QStringList namesAfter(const QString &sql, const QString &keywordPattern) {
    // A further name is taken only after a comma, which is what stops the list: "TRUNCATE TABLE a,
    // b CASCADE" captures "a, b" and leaves CASCADE out.
    const QRegularExpression re(keywordPattern + QStringLiteral("\\s+([^\\s(]+(?:\\s*,\\s*[^\\s(,]+)*)"),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    QStringList names;
    if (!m.hasMatch())
        return names;
    for (const QString &name : m.captured(1).split(QLatin1Char(',')))
        names.append(FakeDatabase::bareName(name.trimmed()));
    return names;
}

// Hands the SQL text to a callback and makes up the results. Errors reach the caller as exceptions
// thrown by the callback, so a normal return means the statement was accepted.
class FakeStatement : public db::Statement {
public:
    explicit FakeStatement(std::function<void(const QString &)> run) : m_run(std::move(run)) {}
    void execute(const QString &sql) override { m_run(sql); }
    qint64 executeUpdate(const QString &sql) override {
        m_run(sql);
        return 0;
    }
    std::unique_ptr<db::ResultSet> executeQuery(const QString &sql) override {
        m_run(sql);
        // Callers get a result without columns or rows; a query sent this way can show success or
        // failure but no data.
        return db::MemoryResultSet::withColumns({});
    }
    void setQueryTimeout(int seconds) override { m_queryTimeout = seconds; }
    void setFetchSize(int rows) override { m_fetchSize = rows; }
    void close() override {}

private:
    // The callback that createStatement() supplies captures the connection, so a statement must
    // not be executed after its connection is destroyed.
    std::function<void(const QString &)> m_run;
};

// A query's rows as the fake hands them out: counted as they are read, and failing after a set number
// of rows when the test asks for a broken read.
class CountingResultSet : public db::ResultSet {
public:
    CountingResultSet(FakeDatabase &db, std::unique_ptr<db::MemoryResultSet> rows, int failAfter, QString sqlState)
        : m_db(db), m_rows(std::move(rows)), m_failAfter(failAfter), m_sqlState(std::move(sqlState)) {}
    bool next() override {
        // Tested before moving on, so a limit of 2 delivers two rows and throws on the third call,
        // even if the table holds exactly two. A limit of 0 fails the first call, and a negative
        // limit turns the failure off.
        if (m_failAfter >= 0 && m_read == m_failAfter)
            throw db::DbError(QStringLiteral("server closed the connection unexpectedly"), m_sqlState);
        if (!m_rows->next())
            return false;
        // Reached only when a row was delivered, so neither the end of the data nor the scripted
        // failure is counted.
        ++m_read;
        m_db.noteRowRead();
        return true;
    }
    int getColumnCount() const override { return m_rows->getColumnCount(); }
    QString getColumnName(int column) const override { return m_rows->getColumnName(column); }
    int getColumnType(int column) const override { return m_rows->getColumnType(column); }
    QString getColumnTypeName(int column) const override { return m_rows->getColumnTypeName(column); }
    const db::Value &getValue(int column) override { return m_rows->getValue(column); }
    void close() override { m_rows->close(); }

private:
    FakeDatabase &m_db;
    std::unique_ptr<db::MemoryResultSet> m_rows;
    int m_failAfter;
    QString m_sqlState;
    int m_read = 0;
};

// Declared early because FakePrepared holds a reference to the connection. The FakePrepared
// methods that call into it are defined further down, after the full class.
class FakeConnection;

// Serves both inserts and queries. For an insert, the table and columns parsed from the SQL give
// the target and the row width; for other statements both are empty and batches cannot be queued.
class FakePrepared : public db::PreparedStatement {
public:
    FakePrepared(FakeConnection &connection, FakeDatabase &db, const QString &sql, int parameters, QString table,
                 QStringList columns)
        : db::PreparedStatement(sql, parameters), m_connection(connection), m_db(db), m_table(std::move(table)),
          m_columns(std::move(columns)) {}
    void close() override {}

protected:
    std::vector<qint64> doExecuteBatch(const db::Value *rows, int rowCount) override;
    qint64 doExecuteUpdate(const db::Value *row) override;
    bool doQueueBatch(const db::Value *rows, int rowCount) override {
        // The scripted refusal is asked for last, so it is not consulted when queueing is off or
        // the statement is no insert.
        if (!m_db.queuesBatches() || m_table.isEmpty() || m_db.takeQueueAttemptRefusal())
            return false;
        const auto width = static_cast<size_t>(m_columns.size());
        // The values are copied because the batch is processed later, when the caller's array may
        // have changed. The refusal is decided now but takes effect at collection, as a server's
        // answer would arrive later.
        m_queued.push_back({std::vector<db::Value>(rows, rows + static_cast<size_t>(rowCount) * width), rowCount,
                            m_db.takeQueuedBatchRefusal()});
        return true;
    }
    QueuedBatchAnswers doCollectQueuedBatches(int keepQueued) override;
    int doQueuedBatchCount() const override { return static_cast<int>(m_queued.size()); }
    // A capacity of 0 goes with doQueueBatch() refusing every batch when queueing is switched off.
    int doQueueCapacity() const override { return m_db.queuesBatches() ? 100 : 0; }
    // Bound parameters are ignored, so the SQL text alone decides the result. All rows are fetched
    // before the first next(), and later changes to the table do not show in an open result.
    std::unique_ptr<db::ResultSet> doExecuteQuery(const db::Value *) override {
        QStringList columns;
        auto rows = m_db.select(sql(), columns);
        std::vector<db::MemoryResultSet::Column> cols;
        // Each column is declared VARCHAR whatever its values hold, so column metadata says
        // nothing about the stored types.
        for (const QString &c : columns)
            cols.push_back({c, db::SqlType::VARCHAR, QStringLiteral("VARCHAR")});
        auto result = std::make_unique<db::MemoryResultSet>(std::move(cols));
        for (auto &row : rows)
            result->addRow(std::move(row));
        QString sqlState;
        // The failure is looked up by the bare name after FROM, so failReadingAfter() must be
        // given the name without schema or quotes. sqlState stays empty when nothing is scripted.
        const int failAfter = m_db.readFailureAfter(nameAfter(sql(), QStringLiteral("FROM(?:\\s+ONLY)?")), sqlState);
        return std::make_unique<CountingResultSet>(m_db, std::move(result), failAfter, sqlState);
    }

private:
    struct Queued {
        // Rows lie one after another without separators: 3 rows of 2 columns make 6 values, and
        // row 1 occupies positions 2 and 3.
        std::vector<db::Value> values;
        int rows;
        bool refused;
    };
    void check(const db::Value *rows, int rowCount);
    void insert(const db::Value *rows, int rowCount);
    std::deque<Queued> m_queued;
    // Inserts stage their rows through this reference, so the connection has to outlive the
    // statement.
    FakeConnection &m_connection;
    FakeDatabase &m_db;
    QString m_table;
    QStringList m_columns;
};

// Holds one transaction's uncommitted rows and counts itself as open in the database from
// construction until close(). Statement text bypasses the transaction and acts on the shared
// tables immediately.
class FakeConnection : public db::Connection {
public:
    explicit FakeConnection(FakeDatabase &db) : m_db(db) { m_db.noteConnection(1); }
    ~FakeConnection() override { close(); }
    DatabaseType getDatabaseType() const override { return DatabaseType::POSTGRESQL; }
    QString getDriverName() const override { return QStringLiteral("fake"); }
    QString getUrl() const override { return QStringLiteral("fake:"); }
    QString getUserName() const override { return QStringLiteral("tester"); }
    void close() override {
        // The destructor calls close() as well, so without this guard an explicitly closed
        // connection would lower the open count twice.
        if (m_closed)
            return;
        m_closed = true;
        // Closing discards uncommitted rows, just as a rollback does.
        m_pending.clear();
        m_db.noteConnection(-1);
    }
    bool isClosed() const override { return m_closed; }
    bool isValid(int) override { return !m_closed; }
    void setReadOnly(bool readOnly) override { m_readOnly = readOnly; }
    bool isReadOnly() const override { return m_readOnly; }
    void setAutoCommit(bool autoCommit) override {
        // Turning auto-commit back on commits what is staged. Without this the rows would stay
        // pending while later inserts went straight to the tables.
        if (autoCommit && !m_autoCommit)
            commit();
        m_autoCommit = autoCommit;
    }
    bool getAutoCommit() const override { return m_autoCommit; }
    void commit() override {
        // Rows were checked when they were staged and are not checked again, so a rejection
        // surfaces at the insert and not at the commit.
        for (const auto &p : m_pending)
            m_db.apply(p.table, p.columns, p.rows);
        m_pending.clear();
    }
    // Drops staged inserts only. Tables created, dropped or truncated through execute() and
    // batches collected from the queue stay as they are.
    void rollback() override { m_pending.clear(); }
    QString getCatalog() override { return QStringLiteral("fake"); }
    void setCatalog(const QString &) override {}
    QString getSchema() override { return m_db.schema(); }
    QString getDatabaseProductName() override { return QStringLiteral("PostgreSQL"); }
    QString getDatabaseProductVersion() override { return QStringLiteral("16"); }
    int getDatabaseMajorVersion() override { return 16; }
    int getDatabaseMinorVersion() override { return 0; }
    std::unique_ptr<db::Statement> createStatement() override {
        return std::make_unique<FakeStatement>([this](const QString &sql) { m_db.execute(sql); });
    }
    std::unique_ptr<db::PreparedStatement> prepareStatement(const QString &sql) override {
        // Counts every question mark in the text, including one inside a quoted literal.
        const int parameters = static_cast<int>(sql.count(QLatin1Char('?')));
        if (sql.startsWith(QLatin1String("INSERT INTO"))) {
            const QString table = nameAfter(sql, QStringLiteral("INSERT INTO"));
            // The first pair of parentheses is taken as the column list: "INSERT INTO t (a, b)
            // VALUES (?, ?)" gives a and b. An insert must therefore name its columns, and these
            // set the width used to cut the value array into rows.
            const int open = static_cast<int>(sql.indexOf(QLatin1Char('(')));
            const int close = static_cast<int>(sql.indexOf(QLatin1Char(')')));
            QStringList columns;
            for (const QString &c : sql.mid(open + 1, close - open - 1).split(QLatin1Char(',')))
                columns << bareName(c.trimmed());
            return std::make_unique<FakePrepared>(*this, m_db, sql, parameters, table, columns);
        }
        return std::make_unique<FakePrepared>(*this, m_db, sql, parameters, QString(), QStringList());
    }
    std::unique_ptr<db::ResultSet> getTables(const QString &, const QString &, const QString &tableNamePattern,
                                             const QStringList &) override {
        auto result = db::MemoryResultSet::withColumns({QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"),
                                                        QStringLiteral("TABLE_NAME"), QStringLiteral("TABLE_TYPE"),
                                                        QStringLiteral("REMARKS")});
        // Only the name pattern has an effect; catalog, schema and type arguments are ignored.
        // Each hit is reported as a TABLE with null remarks.
        for (const QString &name : m_db.tableNamesLike(tableNamePattern))
            result->addRow({db::Value::text(QStringLiteral("fake")), db::Value::text(m_db.schema()),
                            db::Value::text(name), db::Value::text(QStringLiteral("TABLE")), db::Value()});
        return result;
    }
    std::unique_ptr<db::ResultSet> getColumns(const QString &, const QString &, const QString &,
                                              const QString &) override {
        // Throwing makes a test that relies on this metadata fail visibly, where an empty result
        // would look like a table without columns. The three lookups below do the same.
        throw db::DbError(QStringLiteral("not scripted"));
    }
    std::unique_ptr<db::ResultSet> getPrimaryKeys(const QString &, const QString &, const QString &) override {
        throw db::DbError(QStringLiteral("not scripted"));
    }
    std::unique_ptr<db::ResultSet> getImportedKeys(const QString &, const QString &, const QString &) override {
        throw db::DbError(QStringLiteral("not scripted"));
    }
    std::unique_ptr<db::ResultSet> getIndexInfo(const QString &, const QString &, const QString &, bool,
                                                bool) override {
        throw db::DbError(QStringLiteral("not scripted"));
    }
    static QString bareName(const QString &n) { return FakeDatabase::bareName(n); }

    // The one way by which ordinary inserts store rows. The caller must have checked them, since
    // neither path below does.
    void stage(const QString &table, const QStringList &columns, std::vector<std::vector<db::Value>> rows) {
        if (m_autoCommit) {
            m_db.apply(table, columns, rows);
        } else {
            m_pending.push_back({table, columns, std::move(rows)});
        }
    }

private:
    struct Pending {
        QString table;
        QStringList columns;
        std::vector<std::vector<db::Value>> rows;
    };
    FakeDatabase &m_db;
    bool m_closed = false;
    bool m_readOnly = false;
    bool m_autoCommit = true;
    std::vector<Pending> m_pending;
};

// Looks at the table and then at all the rows before anything is stored, so one rejected row in a
// batch of three keeps out the other two as well.
void FakePrepared::check(const db::Value *rows, int rowCount) {
    m_db.checkTable(m_table);
    const auto width = static_cast<size_t>(m_columns.size());
    for (int r = 0; r < rowCount; ++r)
        if (m_db.isRejected(m_columns, rows + static_cast<size_t>(r) * width))
            throw db::DbError(QStringLiteral("new row for relation \"%1\" violates check constraint").arg(m_table),
                              QStringLiteral("23514"), sql());
}

void FakePrepared::insert(const db::Value *rows, int rowCount) {
    check(rows, rowCount);
    const auto width = static_cast<size_t>(m_columns.size());
    // Cuts the flat array into rows: with a width of 2, row 1 is built from positions 2 up to, but
    // not including, 4.
    std::vector<std::vector<db::Value>> copy;
    for (int r = 0; r < rowCount; ++r)
        copy.emplace_back(rows + static_cast<size_t>(r) * width, rows + static_cast<size_t>(r + 1) * width);
    m_connection.stage(m_table, m_columns, std::move(copy));
}

// Answers batches oldest first until keepQueued of them remain. With 5 queued and keepQueued at 2
// it handles 3, and with 0 it drains the queue.
db::PreparedStatement::QueuedBatchAnswers FakePrepared::doCollectQueuedBatches(int keepQueued) {
    QueuedBatchAnswers answers;
    const auto width = static_cast<size_t>(m_columns.size());
    while (static_cast<int>(m_queued.size()) > keepQueued) {
        // Moved out first because pop_front() destroys the element, while its values are still
        // needed below.
        const Queued batch = std::move(m_queued.front());
        m_queued.pop_front();
        // Logged before the outcome is known, so a refused batch also appears in batches().
        m_db.noteBatch(m_table, batch.rows);
        try {
            if (batch.refused)
                throw db::DbError(QStringLiteral("could not serialize access due to concurrent update"),
                                  QStringLiteral("40001"), sql());
            check(batch.values.data(), batch.rows);
        } catch (const db::DbError &e) {
            // The error is returned and not thrown, so the caller still learns how many batches
            // went through before it. The rest of the queue is dropped: with three queued and the
            // second refused, committed is 1 and the third is neither logged nor stored.
            answers.failure = e;
            m_queued.clear();
            return answers;
        }
        // Its own transaction, whatever the connection's mode.
        std::vector<std::vector<db::Value>> copy;
        for (int r = 0; r < batch.rows; ++r)
            copy.emplace_back(batch.values.begin() + static_cast<qsizetype>(static_cast<size_t>(r) * width),
                              batch.values.begin() + static_cast<qsizetype>(static_cast<size_t>(r + 1) * width));
        // Skips stage(), so a later rollback() on the connection does not remove these rows.
        m_db.apply(m_table, m_columns, copy);
        ++answers.committed;
    }
    return answers;
}

std::vector<qint64> FakePrepared::doExecuteBatch(const db::Value *rows, int rowCount) {
    // Logged ahead of the insert, so batches() also lists a batch that is then rejected.
    m_db.noteBatch(m_table, rowCount);
    insert(rows, rowCount);
    // Reports one affected row per input row; a failure leaves by exception and never as a count.
    return std::vector<qint64>(static_cast<size_t>(rowCount), 1);
}

qint64 FakePrepared::doExecuteUpdate(const db::Value *row) {
    // Counted before the insert and kept out of batches(), so tests can see a fall back to single
    // rows, including rows that are then rejected.
    m_db.noteSingleRow();
    insert(row, 1);
    return 1;
}

} // namespace

std::unique_ptr<db::Connection> FakeDatabase::connect() {
    return std::make_unique<FakeConnection>(*this);
}

// Reduces a qualified name to the key used for the tables: "s"."T" becomes T. Case is kept, so
// lookups are case-sensitive. The last dot is found before the quotes are removed, so a quoted
// name that contains a dot loses the part before it.
QString FakeDatabase::bareName(const QString &qualified) {
    QString name = qualified.trimmed();
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name = name.mid(dot + 1);
    name.remove(QLatin1Char('"'));
    name.remove(QLatin1Char('`'));
    return name;
}

void FakeDatabase::createTable(const QString &name, const QStringList &columns) {
    const QMutexLocker lock(&m_mutex);
    // Replaces a table of the same name along with its rows and indexes.
    m_tables[name] = Table{columns, {}, {}};
}

void FakeDatabase::addRow(const QString &name, std::vector<db::Value> row) {
    const QMutexLocker lock(&m_mutex);
    // Adds the row unchecked, so its values must follow the table's column order. An unknown name
    // creates a table without columns.
    m_tables[name].rows.push_back(std::move(row));
}

bool FakeDatabase::hasTable(const QString &name) const {
    const QMutexLocker lock(&m_mutex);
    return m_tables.contains(name);
}

std::vector<std::vector<db::Value>> FakeDatabase::rows(const QString &name) const {
    const QMutexLocker lock(&m_mutex);
    // Returns a copy, so callers can inspect it without the lock. A missing table gives an empty
    // list just like an empty one; hasTable() tells them apart.
    return m_tables.value(name).rows;
}

qsizetype FakeDatabase::rowCount(const QString &name) const {
    const QMutexLocker lock(&m_mutex);
    return static_cast<qsizetype>(m_tables.value(name).rows.size());
}

QStringList FakeDatabase::indexes(const QString &name) const {
    const QMutexLocker lock(&m_mutex);
    return m_tables.value(name).indexes;
}

QStringList FakeDatabase::executed() const {
    const QMutexLocker lock(&m_mutex);
    return m_executed;
}

QStringList FakeDatabase::batches() const {
    const QMutexLocker lock(&m_mutex);
    return m_batches;
}

int FakeDatabase::singleRowInserts() const {
    const QMutexLocker lock(&m_mutex);
    return m_singleRows;
}

int FakeDatabase::openConnections() const {
    const QMutexLocker lock(&m_mutex);
    return m_openConnections;
}

// There is one watched column but a growing list of texts. After ("a", "x") and then ("b", "y"),
// column b is rejected for both x and y, and a is no longer watched.
void FakeDatabase::rejectWhen(const QString &column, const QString &text) {
    const QMutexLocker lock(&m_mutex);
    m_rejectColumn = column;
    m_rejectTexts << text;
}

void FakeDatabase::failStatementsStartingWith(const QString &prefix, const QString &sqlState) {
    const QMutexLocker lock(&m_mutex);
    // Rules add up and stay in force; execute() applies the earliest one whose prefix matches.
    m_failPrefixes.append({prefix, sqlState});
}

void FakeDatabase::failReadingAfter(const QString &table, int rows, const QString &sqlState) {
    const QMutexLocker lock(&m_mutex);
    m_readFailures.insert(table, {rows, sqlState});
}

// Returns the number of rows to deliver before failing, or -1 for none, in which case sqlState is
// left untouched.
int FakeDatabase::readFailureAfter(const QString &table, QString &sqlState) const {
    const QMutexLocker lock(&m_mutex);
    const auto found = m_readFailures.constFind(table);
    if (found == m_readFailures.cend())
        return -1;
    sqlState = found->second;
    return found->first;
}

void FakeDatabase::setHonourPatternEscape(bool honour) {
    const QMutexLocker lock(&m_mutex);
    m_honourEscape = honour;
}

void FakeDatabase::noteBatch(const QString &table, int rows) {
    const QMutexLocker lock(&m_mutex);
    // An entry reads name:rows, for example T:500 for a batch of 500 rows into T.
    m_batches << QStringLiteral("%1:%2").arg(table).arg(rows);
}

void FakeDatabase::noteSingleRow() {
    const QMutexLocker lock(&m_mutex);
    ++m_singleRows;
}

void FakeDatabase::noteConnection(int delta) {
    const QMutexLocker lock(&m_mutex);
    m_openConnections += delta;
}

void FakeDatabase::checkTable(const QString &name) const {
    const QMutexLocker lock(&m_mutex);
    if (!m_tables.contains(name))
        throw db::DbError(QStringLiteral("relation \"%1\" does not exist").arg(name), QStringLiteral("42P01"));
}

bool FakeDatabase::isRejected(const QStringList &columns, const db::Value *row) const {
    const QMutexLocker lock(&m_mutex);
    // An insert that does not name the watched column is not rejected. Nulls pass too, and the
    // text must match exactly.
    const auto c = columns.indexOf(m_rejectColumn);
    return c >= 0 && !row[c].isNull() && m_rejectTexts.contains(row[c].toString());
}

// Takes the lock once for the whole set, so other threads see all of these rows or none.
void FakeDatabase::apply(const QString &table, const QStringList &columns,
                         const std::vector<std::vector<db::Value>> &rows) {
    const QMutexLocker lock(&m_mutex);
    Table &t = m_tables[table];
    // CREATE TABLE stores no columns, so the first insert supplies them. Rows are kept in the
    // order given, so inserts into one table must name the columns in the same order.
    if (t.columns.isEmpty())
        t.columns = columns;
    for (const auto &row : rows)
        t.rows.push_back(row);
}

// Recognises a statement by how it begins and changes the shared state at once. Statements that
// match no branch are merely logged and succeed. The branch order matters: CREATE TABLE must come
// before the general CREATE branch.
void FakeDatabase::execute(const QString &sql) {
    const QMutexLocker lock(&m_mutex);
    // Logged before any check, so executed() also lists statements that were refused.
    m_executed << sql;
    // Scripted refusals come before any effect, so a refused statement changes nothing. The prefix
    // ignores case but is compared with the untrimmed text.
    for (const auto &[prefix, state] : m_failPrefixes)
        if (sql.startsWith(prefix, Qt::CaseInsensitive))
            throw db::DbError(QStringLiteral("refused: ") + sql, state, sql);
    // The upper-case copy only picks the branch. Names are read from the original text, since
    // table keys keep their case.
    const QString upper = sql.trimmed().toUpper();
    // ENABLE is listed before its longer forms, yet "ENABLE ALWAYS TRIGGER" still matches, because
    // TRIGGER must follow and the expression backtracks to the longer choice.
    static const QRegularExpression switchTrigger(
        QStringLiteral("^ALTER TABLE (\\S+) (DISABLE|ENABLE|ENABLE ALWAYS|ENABLE REPLICA) TRIGGER (\\S+)$"));
    if (const auto m = switchTrigger.match(sql.trimmed()); m.hasMatch()) {
        // Joins table and trigger name with a line feed, which cannot occur in either capture,
        // since \S excludes white space.
        const QString key = bareName(m.captured(1)) + QLatin1Char('\n') + bareName(m.captured(3));
        if (!m_triggers.contains(key))
            throw db::DbError(QStringLiteral("no such trigger"), QStringLiteral("42704"), sql);
        const QString how = m.captured(2);
        // Stores the letters PostgreSQL keeps in pg_trigger.tgenabled: D for disabled, A for
        // always, R for replica and O for the ordinary enabled state.
        m_triggers[key] = how == QLatin1String("DISABLE")          ? QStringLiteral("D")
                          : how == QLatin1String("ENABLE ALWAYS")  ? QStringLiteral("A")
                          : how == QLatin1String("ENABLE REPLICA") ? QStringLiteral("R")
                                                                   : QStringLiteral("O");
        return;
    }
    if (upper.startsWith(QLatin1String("CREATE TABLE"))) {
        const QString name = nameAfter(sql, QStringLiteral("CREATE TABLE"));
        if (m_tables.contains(name))
            throw db::DbError(QStringLiteral("relation \"%1\" already exists").arg(name), QStringLiteral("42P07"), sql);
        // The column definitions are not parsed. Until the first insert the table has no columns,
        // and selecting one by name fails with 42703.
        m_tables[name] = Table{};
    } else if (upper.startsWith(QLatin1String("DROP TABLE"))) {
        // Names that are not present are skipped, as IF EXISTS asks.
        for (const QString &name : namesAfter(sql, QStringLiteral("DROP TABLE IF EXISTS")))
            m_tables.remove(name);
    } else if (upper.startsWith(QLatin1String("TRUNCATE")) || upper.startsWith(QLatin1String("DELETE FROM"))) {
        // A DELETE empties the whole table, whatever follows its name; a condition is not
        // evaluated.
        const QStringList names = upper.startsWith(QLatin1String("TRUNCATE"))
                                      ? namesAfter(sql, QStringLiteral("TRUNCATE TABLE"))
                                      : QStringList{nameAfter(sql, QStringLiteral("DELETE FROM"))};
        // All names are checked before any table is emptied, so TRUNCATE of a and b with b missing
        // throws and leaves the rows of a in place.
        for (const QString &name : names) {
            if (!m_tables.contains(name))
                throw db::DbError(QStringLiteral("relation \"%1\" does not exist").arg(name), QStringLiteral("42P01"),
                                  sql);
        }
        for (const QString &name : names)
            m_tables[name].rows.clear();
    } else if (upper.startsWith(QLatin1String("SELECT 1 FROM"))) {
        // Tests whether the table can be reached: a missing one raises 42P01, and an existing one
        // changes nothing.
        const QString name = nameAfter(sql, QStringLiteral("SELECT 1 FROM"));
        if (!m_tables.contains(name))
            throw db::DbError(QStringLiteral("relation \"%1\" does not exist").arg(name), QStringLiteral("42P01"), sql);
    } else if (upper.startsWith(QLatin1String("CREATE"))) {
        // "CREATE UNIQUE INDEX i ON s.t (a)" gives index i on table t. The table name runs to the
        // next blank, so the column list must be set apart by a space. Other CREATE statements,
        // such as for a view, do not match and pass without effect.
        const QRegularExpression re(QStringLiteral("INDEX\\s+(?:IF NOT EXISTS\\s+)?(\\S+)\\s+ON\\s+(\\S+)"),
                                    QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(sql);
        if (m.hasMatch()) {
            const QString table = bareName(m.captured(2));
            const QString index = bareName(m.captured(1));
            if (!m_tables.contains(table))
                throw db::DbError(QStringLiteral("no table"), QStringLiteral("42P01"), sql);
            // Uniqueness is kept per table, so two tables may hold an index of the same name.
            if (m_tables[table].indexes.contains(index))
                throw db::DbError(QStringLiteral("index exists"), QStringLiteral("42P07"), sql);
            m_tables[table].indexes << index;
        }
    } else if (upper.startsWith(QLatin1String("DROP INDEX"))) {
        const QString index = nameAfter(sql, QStringLiteral("DROP INDEX IF EXISTS"));
        // The statement does not name a table, so the index is removed from every table that has
        // it.
        for (Table &t : m_tables)
            t.indexes.removeAll(index);
    }
}

void FakeDatabase::addTrigger(const QString &table, const QString &name, const QString &state) {
    const QMutexLocker lock(&m_mutex);
    // The key must equal the one execute() builds, so both names are given bare, without schema or
    // quotes. The state is one of the letters D, A, R or O.
    m_triggers[table + QLatin1Char('\n') + name] = state;
}

QStringList FakeDatabase::triggerStates() const {
    const QMutexLocker lock(&m_mutex);
    QStringList states;
    for (auto it = m_triggers.cbegin(); it != m_triggers.cend(); ++it)
        states << QString(it.key()).replace(QLatin1Char('\n'), QLatin1Char('.')) + QLatin1Char('=') + it.value();
    return states;
}

// Answers a few catalogue queries recognised by fixed pieces of their text, then simple selects on
// the stored tables. If the wording of such a query changes in the engine, its test here must
// change too, or it ends as a syntax error. The column names are returned through the second
// parameter.
std::vector<std::vector<db::Value>> FakeDatabase::select(const QString &sql, QStringList &columns) const {
    // The catalogue: what each relation is, and (none) what depends on the tables.
    if (sql.contains(QLatin1String("c.relkind IN ('r', 'p', 'v', 'm', 'f', 'S')"))) {
        const QMutexLocker lock(&m_mutex);
        columns = QStringList{QStringLiteral("relname"), QStringLiteral("kind")};
        std::vector<std::vector<db::Value>> out;
        for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it)
            out.push_back({db::Value::text(it.key()), db::Value::text(QStringLiteral("TABLE"))});
        for (auto it = m_otherRelations.cbegin(); it != m_otherRelations.cend(); ++it)
            out.push_back({db::Value::text(it.key()), db::Value::text(it.value())});
        return out;
    }
    // The columns are still named although there are no rows, so the caller reads a well-formed
    // empty result.
    if (sql.startsWith(QLatin1String("WITH RECURSIVE chosen"))) {
        columns = QStringList{QStringLiteral("kind"), QStringLiteral("name"), QStringLiteral("schema"),
                              QStringLiteral("table"), QStringLiteral("on")};
        return {};
    }
    // Answers as a superuser, and only for exactly this text.
    if (sql == QLatin1String("SELECT current_setting('is_superuser')")) {
        columns = {QStringLiteral("current_setting")};
        return {{db::Value::text(QStringLiteral("on"))}};
    }
    if (sql.startsWith(QLatin1String("SELECT c.relname, t.tgname, t.tgenabled"))) {
        const QMutexLocker lock(&m_mutex);
        columns = {QStringLiteral("relname"), QStringLiteral("tgname"), QStringLiteral("tgenabled"),
                   QStringLiteral("owned")};
        std::vector<std::vector<db::Value>> out;
        for (auto it = m_triggers.cbegin(); it != m_triggers.cend(); ++it) {
            // Disabled triggers are left out, so one that execute() has switched off disappears
            // from this list until it is enabled again.
            if (it.value() == QLatin1String("D"))
                continue;
            const QStringList parts = it.key().split(QLatin1Char('\n'));
            out.push_back({db::Value::text(parts[0]), db::Value::text(parts[1]), db::Value::text(it.value()),
                           db::Value::text(QStringLiteral("true"))});
        }
        return out;
    }
    // Accepts a column list or *, an optional ONLY and at most one comparison of a column with a
    // whole number, as in "SELECT a, b FROM ONLY s.t WHERE id > 10". Being anchored at both ends,
    // it turns anything more, such as ORDER BY, into a syntax error.
    const QRegularExpression re(
        QStringLiteral("^SELECT (.+?) FROM (?:ONLY )?(\\S+)(?: WHERE (\\w+)\\s*(=|>|<)\\s*(-?\\d+))?$"));
    const auto m = re.match(sql);
    if (!m.hasMatch())
        throw db::DbError(QStringLiteral("syntax error"), QStringLiteral("42601"), sql);
    const QMutexLocker lock(&m_mutex);
    const QString name = bareName(m.captured(2));
    if (!m_tables.contains(name))
        throw db::DbError(QStringLiteral("relation \"%1\" does not exist").arg(name), QStringLiteral("42P01"), sql);
    const Table &t = m_tables[name];
    // The named columns, by exact name (quotes stripped), in the order named.
    std::vector<qsizetype> picked;
    if (m.captured(1) == QLatin1String("*")) {
        columns = t.columns;
        for (qsizetype c = 0; c < t.columns.size(); ++c)
            picked.push_back(c);
    } else {
        columns.clear();
        for (const QString &named : m.captured(1).split(QLatin1Char(','))) {
            const QString column = bareName(named);
            const qsizetype index = t.columns.indexOf(column);
            if (index < 0)
                throw db::DbError(QStringLiteral("column \"%1\" does not exist").arg(column), QStringLiteral("42703"),
                                  sql);
            columns << column;
            picked.push_back(index);
        }
    }
    std::vector<std::vector<db::Value>> out;
    // Without a WHERE clause this is -1 and the filter below is skipped. The column name is
    // compared as written, including its case.
    const auto c = m.captured(3).isEmpty() ? -1 : t.columns.indexOf(m.captured(3));
    const qint64 limit = m.captured(5).toLongLong();
    for (const auto &row : t.rows) {
        if (c >= 0) {
            // A null satisfies no comparison, as in SQL, so such rows drop out for all three
            // operators.
            if (row[c].isNull())
                continue;
            const qint64 v = row[c].toInt();
            const QString op = m.captured(4);
            // Drops the rows that fail the comparison: for "id > 10" the value 10 is skipped and
            // 11 is kept.
            if ((op == QLatin1String("=") && v != limit) || (op == QLatin1String(">") && v <= limit) ||
                (op == QLatin1String("<") && v >= limit))
                continue;
        }
        std::vector<db::Value> projected;
        projected.reserve(picked.size());
        for (const qsizetype p : picked)
            projected.push_back(row[static_cast<size_t>(p)]);
        out.push_back(std::move(projected));
    }
    return out;
}

// Translates an SQL LIKE pattern into a regular expression: an underscore matches one character
// and a percent sign any run. With escape on, A\_B% matches A_B1 but not AXB1.
bool FakeDatabase::like(const QString &text, const QString &pattern, bool escape) {
    QString re;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // Takes the next character literally and steps over it, so an escaped underscore is not
        // read as a wildcard. A backslash at the very end has nothing to escape and stands for
        // itself.
        if (escape && c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            re += QRegularExpression::escape(pattern[++i]);
        } else if (c == QLatin1Char('_')) {
            re += QLatin1Char('.');
        } else if (c == QLatin1Char('%')) {
            re += QStringLiteral(".*");
        } else if (!escape && c == QLatin1Char('\\')) {
            // A driver that knows no escape takes the backslash as a plain character.
            re += QStringLiteral("\\\\");
        } else {
            re += QRegularExpression::escape(c);
        }
    }
    // Anchored so that the pattern must cover the whole name; otherwise ORDERS would also match
    // ORDERS_OLD.
    return QRegularExpression(QRegularExpression::anchoredPattern(re)).match(text).hasMatch();
}

QStringList FakeDatabase::tableNamesLike(const QString &pattern) const {
    const QMutexLocker lock(&m_mutex);
    QStringList out;
    for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it) {
        QString p = pattern;
        // Imitates a driver that does not honour the escape: the backslashes vanish and the
        // characters after them regain their wildcard meaning. A\_B becomes A_B and then also
        // finds AXB, so a caller has to cope with extra names.
        if (!m_honourEscape)
            p.remove(QLatin1Char('\\'));
        if (like(it.key(), p, m_honourEscape))
            out << it.key();
    }
    return out;
}

} // namespace palvorenth::test
