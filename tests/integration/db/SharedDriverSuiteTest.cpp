// One suite, four driver/server pairs: libpq and ODBC against PostgreSQL, Connector/C and ODBC against
// MariaDB. Each test gets its own schema (PostgreSQL) or database (MariaDB).
#include "DbPairFixture.h"
#include "db/SqlType.h"
#include "support/db/SilentListener.h"

#include <QElapsedTimer>
#include <set>

namespace palvorenth::test {
namespace {

using db::DbError;
using db::Value;
using db::SqlType::COLUMN_NO_NULLS;

// Runs one set of checks on the connection interface through each driver and server pair
// instantiated at the end, so a difference between drivers shows up as a failure of one pair.
// Tests build their tables under names from q() and choose server-specific SQL with sql(),
// PostgreSQL text first and MariaDB text second. Where it matters what was really committed, a
// second session from admin() looks at the same table. Tests that switch auto-commit off have to
// commit or roll back before that session can agree with the first.
TEST_P(DbPairTest, ConnectsThroughTheAddressTemplateAndReportsTheServer) {
    auto c = connect();
    EXPECT_EQ(c->getDatabaseType(), engine());
    EXPECT_EQ(c->getDatabaseProductName(), isPostgres() ? QStringLiteral("PostgreSQL") : QStringLiteral("MariaDB"));
    auto rs = c->createStatement()->executeQuery(sql("SHOW server_version", "SELECT VERSION()"));
    ASSERT_TRUE(rs->next());
    // The major version is the part before the first dot, so "16.2" gives 16 and "10.11.6-MariaDB"
    // gives 10. A text that is not a number would give 0, which the next check rejects.
    const int expectedMajor = rs->getString(1).section(QLatin1Char('.'), 0, 0).toInt();
    EXPECT_GT(expectedMajor, 0);
    EXPECT_EQ(c->getDatabaseMajorVersion(), expectedMajor);
    EXPECT_TRUE(c->getDatabaseProductVersion().startsWith(QString::number(expectedMajor)));
    EXPECT_TRUE(c->isValid(5));
}

TEST_P(DbPairTest, LoginTimeOutEndsAnAttemptToASilentServer) {
    SilentListener listener;
    db::ConnectRequest r = request();
    ServerSettings silent = m_server;
    silent.host = QStringLiteral("127.0.0.1");
    silent.port = listener.port();
    r.url = TestServers::url(engine(), silent, m_server.database);
    // The time-out is set on DriverManager itself, not on the request, so it would carry over to
    // later connections. It is set back to 0 before the elapsed time is checked, and EXPECT_THROW,
    // unlike ASSERT_THROW, lets the test go on to that reset.
    db::DriverManager::setLoginTimeout(5);
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(db::DriverManager::getConnection(r), DbError);
    const qint64 elapsed = timer.elapsed();
    db::DriverManager::setLoginTimeout(0);
    // The limit leaves 4 s of slack for a slow machine, yet two full time-outs in a row would take
    // 10 s and fail.
    EXPECT_LT(elapsed, 9000) << "the attempt was not cut off by the 5 s login time-out";
}

TEST_P(DbPairTest, ReadOnlyConnectionRefusesWrites) {
    auto setup = admin();
    exec(*setup, QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY)").arg(q("ro")));
    auto c = connect();
    c->setReadOnly(true);
    EXPECT_TRUE(c->isReadOnly());
    try {
        exec(*c, QStringLiteral("INSERT INTO %1 VALUES (1)").arg(q("ro")));
        ADD_FAILURE() << "a write on a read-only connection succeeded";
    } catch (const DbError &e) {
        // 25006 is the standard state for a write in a read-only transaction, so both servers are
        // held to the same code here, unlike the constraint errors further down.
        EXPECT_EQ(e.sqlState(), QStringLiteral("25006")) << e.message().toStdString();
    }
    // The count comes from the other session, and the insert that follows reuses the same key. It
    // can succeed only if the refused row was not stored and the connection is still usable once
    // read-only is switched off.
    EXPECT_EQ(count(*setup, QStringLiteral("ro")), 0);
    c->setReadOnly(false);
    exec(*c, QStringLiteral("INSERT INTO %1 VALUES (1)").arg(q("ro")));
    EXPECT_EQ(count(*setup, QStringLiteral("ro")), 1);
}

TEST_P(DbPairTest, AutoCommitCommitAndRollback) {
    auto other = admin();
    exec(*other, QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY)").arg(q("tx")));
    auto c = connect();
    EXPECT_TRUE(c->getAutoCommit());
    c->setAutoCommit(false);
    EXPECT_FALSE(c->getAutoCommit());
    exec(*c, QStringLiteral("INSERT INTO %1 VALUES (1)").arg(q("tx")));
    EXPECT_EQ(count(*other, QStringLiteral("tx")), 0) << "uncommitted row visible elsewhere";
    c->rollback();
    // Reading through the same connection shows that the row is gone from its own view too; the
    // other session could not see it before the rollback either, so its count would prove nothing.
    EXPECT_EQ(count(*c, QStringLiteral("tx")), 0);
    exec(*c, QStringLiteral("INSERT INTO %1 VALUES (2)").arg(q("tx")));
    c->commit();
    EXPECT_EQ(count(*other, QStringLiteral("tx")), 1);
    c->setAutoCommit(true);
    exec(*c, QStringLiteral("INSERT INTO %1 VALUES (3)").arg(q("tx")));
    // Rows 2 and 3 are there: 2 through the explicit commit, 3 because auto-commit was switched on
    // again and no commit call follows it.
    EXPECT_EQ(count(*other, QStringLiteral("tx")), 2);
}

TEST_P(DbPairTest, SwitchesCatalog) {
    QString target;
    auto a = admin();
    if (isPostgres()) {
        // A schema will not do as a target here, since the catalog of a PostgreSQL connection is a
        // whole database. A fresh one is created for the switch, while on MariaDB the test's own
        // database already serves.
        target = TestServers::uniqueName(QStringLiteral("acc_cat_"));
        exec(*a, QStringLiteral("CREATE DATABASE %1").arg(target));
    } else {
        target = scope();
    }
    {
        // The inner block ends the connection before the database is dropped. PostgreSQL refuses
        // to drop a database that still has sessions in it.
        auto c = connect(m_server.database);
        EXPECT_EQ(c->getCatalog(), m_server.database);
        c->setCatalog(target);
        EXPECT_EQ(c->getCatalog(), target);
        // The server is asked as well, because getCatalog() alone could agree by repeating the
        // name that was just set.
        auto rs = c->createStatement()->executeQuery(sql("SELECT current_database()", "SELECT DATABASE()"));
        ASSERT_TRUE(rs->next());
        EXPECT_EQ(rs->getString(1), target);
    }
    if (isPostgres())
        exec(*a, QStringLiteral("DROP DATABASE %1").arg(target));
}

TEST_P(DbPairTest, MetadataListingsDescribeTheFixtureSchema) {
    auto a = admin();
    exec(*a, QStringLiteral("CREATE TABLE %1 (a INT NOT NULL, b INT NOT NULL, name VARCHAR(50), PRIMARY KEY (a, b))")
                 .arg(q("parent")));
    // The foreign key columns pa and pb have to accept nulls for ON UPDATE SET NULL to make sense.
    // The two rules differ on purpose in the listing checked below, so delete and update cannot be
    // swapped unnoticed.
    exec(*a, QStringLiteral("CREATE TABLE %1 (id INT NOT NULL PRIMARY KEY, pa INT, pb INT, code VARCHAR(20), qty INT, "
                            "price %2, created %3, born DATE, total INT %4, "
                            "CONSTRAINT fk_child_parent FOREIGN KEY (pa, pb) REFERENCES %5 (a, b) ON DELETE CASCADE "
                            "ON UPDATE SET NULL)")
                 .arg(q("child"), sql("NUMERIC(12,2)", "DECIMAL(12,2)"), sql("TIMESTAMP", "DATETIME(6)"),
                      sql("GENERATED ALWAYS AS (qty * 2) STORED", "AS (qty * 2) PERSISTENT"), q("parent")));
    exec(*a, QStringLiteral("CREATE UNIQUE INDEX ux_child_code ON %1 (code)").arg(q("child")));
    exec(*a, QStringLiteral("CREATE INDEX ix_child_qty ON %1 (qty)").arg(q("child")));

    auto c = connect();
    std::set<QString> tables;
    auto t = c->getTables(catalogArg(), schemaArg(), QStringLiteral("%"), {QStringLiteral("TABLE")});
    while (t->next()) {
        tables.insert(t->getString(QStringLiteral("TABLE_NAME")));
        if (isPostgres()) {
            EXPECT_EQ(t->getString(QStringLiteral("TABLE_SCHEM")), scope());
        }
    }
    EXPECT_EQ(tables, (std::set<QString>{QStringLiteral("child"), QStringLiteral("parent")}));

    struct Expected {
        const char *name;
        int type;
        bool nullable;
        const char *generated;
    };
    // PostgreSQL treats DECIMAL as another name for NUMERIC and reports the one type, while
    // MariaDB's column is expected back as DECIMAL.
    const int numeric = isPostgres() ? db::SqlType::NUMERIC : db::SqlType::DECIMAL;
    // The entries stand in the order of the CREATE TABLE, and the loop pairs them with the listing
    // by position, so getColumns has to return columns in table order.
    const std::vector<Expected> expected = {
        {"id", db::SqlType::INTEGER, false, "NO"},       {"pa", db::SqlType::INTEGER, true, "NO"},
        {"pb", db::SqlType::INTEGER, true, "NO"},        {"code", db::SqlType::VARCHAR, true, "NO"},
        {"qty", db::SqlType::INTEGER, true, "NO"},       {"price", numeric, true, "NO"},
        {"created", db::SqlType::TIMESTAMP, true, "NO"}, {"born", db::SqlType::DATE, true, "NO"},
        {"total", db::SqlType::INTEGER, true, "YES"}};
    auto cols = c->getColumns(catalogArg(), schemaArg(), QStringLiteral("child"), QStringLiteral("%"));
    size_t i = 0;
    while (cols->next()) {
        // An extra column has to stop the test here, before it indexes past the end of the vector.
        // A missing column is caught by the count after the loop.
        ASSERT_LT(i, expected.size());
        const Expected &e = expected[i++];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(cols->getString(QStringLiteral("COLUMN_NAME")), QLatin1String(e.name));
        EXPECT_EQ(cols->getInt(QStringLiteral("DATA_TYPE")), e.type);
        EXPECT_FALSE(cols->getString(QStringLiteral("TYPE_NAME")).isEmpty());
        // Any answer other than COLUMN_NO_NULLS counts as nullable here.
        EXPECT_EQ(cols->getInt(QStringLiteral("NULLABLE")) != COLUMN_NO_NULLS, e.nullable);
        EXPECT_EQ(cols->getString(QStringLiteral("IS_GENERATEDCOLUMN")), QLatin1String(e.generated));
        if (QLatin1String(e.name) == QLatin1String("code")) {
            EXPECT_EQ(cols->getInt(QStringLiteral("COLUMN_SIZE")), 20);
        }
        if (QLatin1String(e.name) == QLatin1String("price")) {
            EXPECT_EQ(cols->getInt(QStringLiteral("COLUMN_SIZE")), 12);
            EXPECT_EQ(cols->getInt(QStringLiteral("DECIMAL_DIGITS")), 2);
        }
        // The values are not compared; the calls only exercise reading a default and a remark that
        // were never declared, for the plain columns and the generated one alike.
        cols->getString(QStringLiteral("COLUMN_DEF"));
        cols->getString(QStringLiteral("REMARKS"));
    }
    EXPECT_EQ(i, expected.size());

    QStringList pk;
    auto pks = c->getPrimaryKeys(catalogArg(), schemaArg(), QStringLiteral("parent"));
    while (pks->next())
        pk << pks->getString(QStringLiteral("COLUMN_NAME"));
    EXPECT_EQ(pk, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // A composite key is listed as one row for each column pair, so this key gives two rows, pa
    // then pb, which carry the same key name and rules.
    QStringList fkColumns;
    auto fks = c->getImportedKeys(catalogArg(), schemaArg(), QStringLiteral("child"));
    while (fks->next()) {
        fkColumns << fks->getString(QStringLiteral("FKCOLUMN_NAME"));
        EXPECT_EQ(fks->getString(QStringLiteral("PKTABLE_NAME")), QStringLiteral("parent"));
        EXPECT_EQ(fks->getString(QStringLiteral("FK_NAME")), QStringLiteral("fk_child_parent"));
        EXPECT_EQ(fks->getInt(QStringLiteral("DELETE_RULE")), 0); // cascade
        EXPECT_EQ(fks->getInt(QStringLiteral("UPDATE_RULE")), 2); // set null
    }
    EXPECT_EQ(fkColumns, (QStringList{QStringLiteral("pa"), QStringLiteral("pb")}));

    // An index over several columns has several rows, and each overwrites the last under its name.
    // That does no harm to the two indexes checked, which have one column each.
    std::map<QString, std::pair<bool, QString>> indexes;
    auto ix = c->getIndexInfo(catalogArg(), schemaArg(), QStringLiteral("child"), false, false);
    while (ix->next())
        indexes[ix->getString(QStringLiteral("INDEX_NAME"))] = {ix->getBoolean(QStringLiteral("NON_UNIQUE")),
                                                                ix->getString(QStringLiteral("COLUMN_NAME"))};
    // The listing also holds the primary key's index, and MariaDB may add one for the foreign key,
    // so two names are looked up instead of comparing the whole map. The lookups assert first
    // because operator[] would otherwise insert an empty entry.
    ASSERT_TRUE(indexes.count(QStringLiteral("ux_child_code")));
    ASSERT_TRUE(indexes.count(QStringLiteral("ix_child_qty")));
    EXPECT_EQ(indexes[QStringLiteral("ux_child_code")], std::make_pair(false, QStringLiteral("code")));
    EXPECT_EQ(indexes[QStringLiteral("ix_child_qty")], std::make_pair(true, QStringLiteral("qty")));
}

TEST_P(DbPairTest, ValuesRoundTripExactly) {
    auto c = connect();
    exec(*c, QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, t %2, b %3, d38 %4, dsc %5, ts %6, dt DATE, "
                            "flag %7, i8 BIGINT, f8 %8)")
                 .arg(q("rt"), sql("TEXT", "LONGTEXT"), sql("BYTEA", "LONGBLOB"), sql("NUMERIC(38,0)", "DECIMAL(38,0)"),
                      sql("NUMERIC(20,6)", "DECIMAL(20,6)"), sql("TIMESTAMP(6)", "DATETIME(6)"),
                      sql("BOOLEAN", "BOOLEAN"), sql("DOUBLE PRECISION", "DOUBLE")));
    const QString thai = QStringLiteral("ภาษาไทย สวัสดีครับ 😀🎉 emoji and \"quotes\" 'single' \\ backslash\ttab\nnewline");
    QString big;
    // The loop adds 37 characters at a time and ends at 10485763, 3 over the target. The 100 spare
    // characters cover that overshoot and the Thai tail, so the string does not have to grow
    // again.
    big.reserve(10 * 1024 * 1024 + 100);
    while (big.size() < 10 * 1024 * 1024)
        big += QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz-");
    big += thai;
    QByteArray blob(10 * 1024 * 1024, Qt::Uninitialized);
    // The factor is odd, so any 256 neighbouring bytes hold each byte value exactly once, starting
    // 0, 239, 222. Zero bytes and bytes that are not valid text are thus spread through the whole
    // blob.
    for (qsizetype i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<char>((i * 7919) & 0xff);
    // All 38 digits of the column's precision are used, far more than a 64-bit integer or a double
    // can hold, so a detour through either type would change the digits.
    const QString d38 = QStringLiteral("12345678901234567890123456789012345678");
    const Value::Timestamp ts{{2024, 2, 29}, {23, 59, 58, 123456}};
    const Value::Date dt{1999, 12, 31};

    auto ins = c->prepareStatement(QStringLiteral("INSERT INTO %1 (id, t, b, d38, dsc, ts, dt, flag, i8, f8) "
                                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                       .arg(q("rt")));
    // Row 1: every value present; row 2: small values through the batch path; row 3: typed nulls.
    ins->setInt(1, 1);
    ins->setString(2, big);
    ins->setBytes(3, blob);
    ins->setObject(4, Value::decimal(d38));
    ins->setObject(5, Value::decimal(QStringLiteral("-98765432109876.543210")), db::SqlType::DECIMAL);
    ins->setObject(6, Value::timestamp(ts));
    ins->setObject(7, Value::date(dt));
    ins->setBoolean(8, true);
    // This is one above the smallest BIGINT, which C++ cannot write as a single negated literal.
    ins->setLong(9, -9223372036854775807LL);
    ins->setDouble(10, 0.1);
    EXPECT_EQ(ins->executeUpdate(), 1);
    ins->setInt(1, 2);
    ins->setString(2, thai);
    // The length is given because the data begins with a zero byte; without it the array would be
    // taken as a C string and come out empty.
    ins->setBytes(3, QByteArray("\x00\x01\xff", 3));
    ins->setObject(4, Value::decimal(QStringLiteral("-") + d38));
    // Here and in the next call, text is bound with a target type, so the path from a string to a
    // number or a timestamp is covered beside the typed values of row 1.
    ins->setObject(5, Value::text(QStringLiteral("0.000001")), db::SqlType::NUMERIC);
    ins->setObject(6, Value::text(QStringLiteral("1970-01-01 00:00:00.000001")), db::SqlType::TIMESTAMP);
    ins->setObject(7, Value::date({2000, 1, 1}));
    ins->setBoolean(8, false);
    ins->setLong(9, 42);
    ins->setDouble(10, -1.5e300);
    ins->addBatch();
    ins->setInt(1, 3);
    const int nullTypes[] = {db::SqlType::VARCHAR, db::SqlType::VARBINARY, db::SqlType::NUMERIC,
                             db::SqlType::DECIMAL, db::SqlType::TIMESTAMP, db::SqlType::DATE,
                             db::SqlType::BOOLEAN, db::SqlType::BIGINT,    db::SqlType::DOUBLE};
    // Parameter 1 is the key, so the types start at parameter 2: p = 2 takes entry 0 (VARCHAR) and
    // p = 10 takes entry 8 (DOUBLE). The order must follow the column list of the INSERT.
    for (int p = 2; p <= 10; ++p)
        ins->setNull(p, nullTypes[p - 2]);
    ins->addBatch();
    ins->executeBatch();

    auto sel = c->prepareStatement(
        QStringLiteral("SELECT id, t, b, d38, dsc, ts, dt, flag, i8, f8 FROM %1 ORDER BY id").arg(q("rt")));
    // A fetch size of 1 asks for the rows one at a time, so the 10 MB row, the small row and the
    // row of nulls follow each other through separate fetches.
    sel->setFetchSize(1);
    auto rs = sel->executeQuery();
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->getInt(1), 1);
    const Value &text = rs->getValue(2);
    EXPECT_EQ(text.length(), big.size());
    // The comparison is done outside the macro, because EXPECT_EQ would print both 10 MB values on
    // a failure.
    EXPECT_TRUE(text.toString() == big) << "10 MB text differs";
    // substring() counts from 1, hence the + 1: the start is the first character of the Thai tail,
    // deep inside the long value.
    EXPECT_EQ(text.substring(big.size() - thai.size() + 1, 4), thai.left(4));
    EXPECT_TRUE(rs->getBytes(3) == blob) << "10 MB binary differs";
    EXPECT_EQ(rs->getValue(4).toString(), d38);
    EXPECT_EQ(rs->getValue(5).toString(), QStringLiteral("-98765432109876.543210"));
    EXPECT_EQ(rs->getValue(6).toTimestamp(), ts);
    EXPECT_EQ(rs->getValue(7).toDate(), dt);
    EXPECT_TRUE(rs->getBoolean(8));
    EXPECT_EQ(rs->getLong(9), -9223372036854775807LL);
    EXPECT_DOUBLE_EQ(rs->getDouble(10), 0.1);

    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->getString(QStringLiteral("t")), thai);
    EXPECT_EQ(rs->getBytes(QStringLiteral("b")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(rs->getValue(QStringLiteral("d38")).toString(), QStringLiteral("-") + d38);
    EXPECT_EQ(rs->getValue(QStringLiteral("dsc")).toString(), QStringLiteral("0.000001"));
    // The last field counts microseconds, so ".000001" comes back as 1.
    EXPECT_EQ(rs->getValue(QStringLiteral("ts")).toTimestamp(), (Value::Timestamp{{1970, 1, 1}, {0, 0, 0, 1}}));
    EXPECT_FALSE(rs->getBoolean(QStringLiteral("flag")));
    // A false flag must not be mistaken for a null, which a plain getBoolean result could not tell
    // apart.
    EXPECT_FALSE(rs->wasNull());
    EXPECT_DOUBLE_EQ(rs->getDouble(QStringLiteral("f8")), -1.5e300);

    ASSERT_TRUE(rs->next());
    for (int p = 2; p <= 10; ++p) {
        EXPECT_TRUE(rs->getValue(p).isNull()) << "column " << p;
        // wasNull() speaks of the value read last, so a getter is called for each column just
        // before it.
        rs->getString(p);
        EXPECT_TRUE(rs->wasNull());
    }
    EXPECT_FALSE(rs->next());
}

TEST_P(DbPairTest, RefusedBatchLeavesNoneOfItsRowsAfterRollback) {
    auto c = connect();
    exec(*c, QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, v VARCHAR(20))").arg(q("bt")));
    exec(*c, QStringLiteral("INSERT INTO %1 VALUES (7, 'already here')").arg(q("bt")));
    c->setAutoCommit(false);
    auto ins = c->prepareStatement(QStringLiteral("INSERT INTO %1 (id, v) VALUES (?, ?)").arg(q("bt")));
    // Only id 7 collides with the row already there; the other 999 are valid, so any that survive
    // would show up in the counts below.
    for (int id = 1; id <= 1000; ++id) {
        ins->setInt(1, id);
        ins->setString(2, QStringLiteral("row %1").arg(id));
        ins->addBatch();
    }
    try {
        ins->executeBatch();
        ADD_FAILURE() << "a batch with a duplicate key was accepted";
    } catch (const DbError &e) {
        // PostgreSQL names the unique violation exactly, while MariaDB reports the general state
        // for a broken integrity constraint.
        EXPECT_EQ(e.sqlState(), isPostgres() ? QStringLiteral("23505") : QStringLiteral("23000"))
            << e.message().toStdString();
        EXPECT_FALSE(e.message().isEmpty());
    }
    // A failed batch must still be emptied, since the same statement is used again below and
    // leftover rows would be sent with its next batch.
    EXPECT_EQ(ins->pendingBatchSize(), 0);
    // The rollback has to come before the count: after an error PostgreSQL refuses further
    // statements in the transaction until it is rolled back.
    c->rollback();
    EXPECT_EQ(count(*c, QStringLiteral("bt")), 1);
    auto other = admin();
    EXPECT_EQ(count(*other, QStringLiteral("bt")), 1);

    // The copy engine's replay: rows 1 to 6 go in one by one, row 7 fails, and the rollback removes them.
    for (int id = 1; id <= 7; ++id) {
        ins->setInt(1, id);
        ins->setString(2, QStringLiteral("row %1").arg(id));
        if (id < 7) {
            EXPECT_EQ(ins->executeUpdate(), 1);
        } else {
            EXPECT_THROW(ins->executeUpdate(), DbError);
        }
    }
    c->rollback();
    EXPECT_EQ(count(*other, QStringLiteral("bt")), 1);
}

// Not a plain INSERT, so ODBC sends it as one parameter array on both servers; the refused row's
// diagnostics must survive until they are read.
TEST_P(DbPairTest, RefusedUpdateBatchReportsTheDatabasesSqlState) {
    auto c = connect();
    exec(
        *c,
        QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, v INT, CONSTRAINT v_small CHECK (v < 100))").arg(q("ub")));
    for (int id = 1; id <= 20; ++id)
        exec(*c, QStringLiteral("INSERT INTO %1 VALUES (%2, 0)").arg(q("ub")).arg(id));
    auto update = c->prepareStatement(QStringLiteral("UPDATE %1 SET v = ? WHERE id = ?").arg(q("ub")));
    for (int id = 1; id <= 20; ++id) {
        // Row 13 gets 1000 and breaks the check v < 100; the others get their own id, at most 20,
        // and would pass.
        update->setInt(1, id == 13 ? 1000 : id);
        update->setInt(2, id);
        update->addBatch();
    }
    try {
        // Auto-commit is still on and no rollback follows, so executeBatch() itself has to leave
        // nothing behind when one row is refused.
        update->executeBatch();
        ADD_FAILURE() << "a batch that breaks a check constraint was accepted";
    } catch (const DbError &e) {
        EXPECT_EQ(e.sqlState(), isPostgres() ? QStringLiteral("23514") : QStringLiteral("23000"))
            << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("without diagnostics"))) << e.message().toStdString();
    }
    auto other = admin();
    auto sum = other->createStatement()->executeQuery(QStringLiteral("SELECT SUM(v) FROM %1").arg(q("ub")));
    ASSERT_TRUE(sum->next());
    // The rows began at 0, so any surviving update shows in the sum: if the 12 rows before the
    // refused one had stayed, it would be 78.
    EXPECT_EQ(sum->getLong(1), 0) << "none of the batch's rows stay changed";
}

TEST_P(DbPairTest, CommittedBatchesStreamBackInFetchSizedSteps) {
    auto c = connect();
    exec(*c, QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, v VARCHAR(40), amount %2)")
                 .arg(q("many"), sql("NUMERIC(12,2)", "DECIMAL(12,2)")));
    c->setAutoCommit(false);
    auto ins = c->prepareStatement(QStringLiteral("INSERT INTO %1 (id, v, amount) VALUES (?, ?, ?)").arg(q("many")));
    const int rows = 2500;
    for (int id = 1; id <= rows; ++id) {
        ins->setInt(1, id);
        // Every tenth text is a null. The others hold a tab and a newline, which would break apart
        // if a driver's bulk path took them for separators.
        if (id % 10 == 0)
            ins->setNull(2, db::SqlType::VARCHAR);
        else
            ins->setString(2, QStringLiteral("value\t%1\n").arg(id));
        ins->setObject(3, Value::decimal(QStringLiteral("%1.25").arg(id)));
        ins->addBatch();
        // The batches hold 1000, 1000 and 500 rows; the second condition sends the last, which
        // never reaches a multiple of 1000.
        if (id % 1000 == 0 || id == rows) {
            ins->executeBatch();
            c->commit();
        }
    }
    c->setAutoCommit(true);
    auto sel = c->prepareStatement(QStringLiteral("SELECT id, v, amount FROM %1 ORDER BY id").arg(q("many")));
    // With 2500 rows this asks for two full steps and a partial one, so both the change from one
    // step to the next and the short end are passed.
    sel->setFetchSize(1000);
    auto rs = sel->executeQuery();
    int seen = 0;
    while (rs->next()) {
        ++seen;
        // The ids run without gaps from 1, so a lost, doubled or misplaced row shows at once. The
        // assertion ends the test there, as later rows would all be out of step too.
        ASSERT_EQ(rs->getInt(1), seen);
        if (seen % 10 == 0) {
            EXPECT_TRUE(rs->getValue(2).isNull());
        } else {
            EXPECT_EQ(rs->getString(2), QStringLiteral("value\t%1\n").arg(seen));
        }
        EXPECT_EQ(rs->getValue(3).toString(), QStringLiteral("%1.25").arg(seen));
    }
    EXPECT_EQ(seen, rows);
}

// A wide table in batches whose rows and parameters exceed what one statement or parameter array of a
// driver carries, with a different remainder each time: every row and value comes back, in place.
TEST_P(DbPairTest, WideBatchesArriveWholeAndInPlace) {
    auto c = connect();
    constexpr int groups = 4; // of six typed columns each, after the key
    QStringList columns{QStringLiteral("id INT PRIMARY KEY")};
    QStringList names{QStringLiteral("id")};
    for (int g = 0; g < groups; ++g) {
        columns << QStringLiteral("i%1 BIGINT").arg(g) << QStringLiteral("t%1 VARCHAR(60)").arg(g)
                << QStringLiteral("d%1 %2").arg(g).arg(sql("NUMERIC(14,2)", "DECIMAL(14,2)"))
                << QStringLiteral("ts%1 %2").arg(g).arg(sql("TIMESTAMP(6)", "DATETIME(6)"))
                << QStringLiteral("f%1 BOOLEAN").arg(g)
                << QStringLiteral("b%1 %2").arg(g).arg(sql("BYTEA", "VARBINARY(16)"));
        names << QStringLiteral("i%1").arg(g) << QStringLiteral("t%1").arg(g) << QStringLiteral("d%1").arg(g)
              << QStringLiteral("ts%1").arg(g) << QStringLiteral("f%1").arg(g) << QStringLiteral("b%1").arg(g);
    }
    exec(*c, QStringLiteral("CREATE TABLE %1 (%2)").arg(q("wide"), columns.join(QStringLiteral(", "))));
    // The key and 4 groups of 6 make 25 columns, so the batches below carry 1001 * 25 = 25025 and
    // 499 * 25 = 12475 values.
    const int width = static_cast<int>(names.size());
    // The value of row `id`, column `p` (2..width); every seventh one a null.
    auto expected = [](int id, int p) -> Value {
        // The nulls shift by one column from row to row: row 1 has them in columns 6, 13 and 20,
        // row 2 in 5, 12 and 19. A value that slips to a neighbouring row or column therefore
        // meets a null or a different value.
        if ((id + p) % 7 == 0)
            return Value();
        switch ((p - 2) % 6) {
        case 0:
            return Value::fromInt(static_cast<qint64>(id) * 1000003 * (p % 2 ? -1 : 1));
        // The tail of p % 5 letters varies the length between columns, down to none at all for
        // column 15.
        case 1:
            return Value::text(
                QStringLiteral("แถว %1 คอลัมน์ %2 😀\t%3").arg(id).arg(p).arg(QString(p % 5, QLatin1Char('x'))));
        // Row 6, column 4 gives "-46.06": the sign because 6 divides by 3, then 6 * 7 + 4, then
        // the row padded to two digits. The padding matches the column's scale of 2, which lets
        // the result be compared as text.
        case 2:
            return Value::decimal(QStringLiteral("%1%2.%3")
                                      .arg(QLatin1String(id % 3 ? "" : "-"))
                                      .arg(id * 7 + p)
                                      .arg(id % 100, 2, 10, QLatin1Char('0')));
        // The remainders keep each field in range, and the days stay below 29, so the date exists
        // in any month. Row 1, column 5 has a fraction of 42, which is .000042, so dropped leading
        // zeros would be noticed.
        case 3:
            return Value::timestamp(
                {{2000 + id % 30, static_cast<qint8>(1 + id % 12), static_cast<qint8>(1 + p % 28)},
                 {static_cast<qint8>(id % 24), static_cast<qint8>(p % 60), 7, (id * 37 + p) % 1000000}});
        case 4:
            return Value::fromBool((id * p) % 3 == 0);
        default:
            // The zero byte in the middle shows up code that treats binary data as a C string. The
            // longest value has four hex digits and two more bytes, well within VARBINARY(16).
            return Value::bytes(QByteArray::number(id * 31 + p, 16).append('\0').append(static_cast<char>(p)));
        }
    };
    c->setAutoCommit(false);
    auto ins = c->prepareStatement(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (?%3)")
            .arg(q("wide"), names.join(QStringLiteral(", ")), QStringLiteral(", ?").repeated(width - 1)));
    // One type for each column of a group, in the order of the switch above, since a null Value
    // does not say which type to bind.
    const int nullTypes[] = {db::SqlType::BIGINT,    db::SqlType::VARCHAR, db::SqlType::DECIMAL,
                             db::SqlType::TIMESTAMP, db::SqlType::BOOLEAN, db::SqlType::VARBINARY};
    const int batches[] = {1001, 499};
    int id = 0;
    // The second batch reuses the statement with fewer rows, so anything sized for 1001 rows must
    // adapt to 499. The id runs on across both, which gives 1 to 1500.
    for (const int rows : batches) {
        for (int r = 0; r < rows; ++r) {
            ins->setInt(1, ++id);
            for (int p = 2; p <= width; ++p) {
                const Value v = expected(id, p);
                if (v.isNull())
                    ins->setNull(p, nullTypes[(p - 2) % 6]);
                else
                    ins->setObject(p, v);
            }
            ins->addBatch();
        }
        ins->executeBatch();
        c->commit();
    }
    c->setAutoCommit(true);
    // SELECT * returns the columns in the order they were created, which is what lets column p be
    // matched with expected(seen, p) and names[p - 1].
    auto rs = c->createStatement()->executeQuery(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(q("wide")));
    int seen = 0;
    while (rs->next()) {
        ++seen;
        ASSERT_EQ(rs->getInt(1), seen);
        for (int p = 2; p <= width; ++p) {
            const Value want = expected(seen, p);
            const Value &got = rs->getValue(p);
            SCOPED_TRACE(QStringLiteral("row %1, column %2").arg(seen).arg(names[p - 1]).toStdString());
            if (want.isNull()) {
                EXPECT_TRUE(got.isNull());
                continue;
            }
            ASSERT_FALSE(got.isNull());
            // Each column is compared through the accessor of its own type, so the check is on the
            // content and not on how a driver chose to hold it.
            switch ((p - 2) % 6) {
            case 0:
                EXPECT_EQ(got.toInt(), want.toInt());
                break;
            case 1:
                EXPECT_EQ(got.toString(), want.toString());
                break;
            case 2:
                EXPECT_EQ(got.toString(), want.toString());
                break;
            case 3:
                EXPECT_EQ(got.toTimestamp(), want.toTimestamp());
                break;
            case 4:
                EXPECT_EQ(got.toBool(), want.toBool());
                break;
            default:
                EXPECT_EQ(got.toBytes(), want.toBytes());
                break;
            }
        }
        // One bad row is enough to show the fault; going on could print thousands of failures. The
        // break leaves the row loop, so the final count then fails as well.
        if (HasFailure())
            break;
    }
    EXPECT_EQ(seen, 1500);
}

TEST_P(DbPairTest, ErrorsCarryMessageSqlStateAndSql) {
    auto c = connect();
    struct Case {
        QString sql;
        const char *postgresState;
        const char *mariadbState;
    };
    const Case cases[] = {{QStringLiteral("SELECT * FROM %1").arg(q("no_such_table")), "42P01", "42S02"},
                          {QStringLiteral("SELEC 1 FROM nowhere"), "42601", "42000"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.sql.toStdString());
        // Both calls of the prepared path stand inside the try, so it does not matter whether a
        // driver reports the error while preparing or only when executing. Either way the error
        // has to carry the statement's text unchanged.
        for (bool prepared : {false, true}) {
            try {
                if (prepared)
                    c->prepareStatement(k.sql)->executeQuery();
                else
                    c->createStatement()->executeQuery(k.sql);
                ADD_FAILURE() << "no error";
            } catch (const DbError &e) {
                EXPECT_EQ(e.sqlState(), QLatin1String(isPostgres() ? k.postgresState : k.mariadbState));
                EXPECT_FALSE(e.message().isEmpty());
                EXPECT_EQ(e.sql(), k.sql);
            }
        }
    }
    // The connection is still usable afterwards.
    EXPECT_TRUE(c->isValid(5));
}

// The lambda turns the first field into the end of the test name, so it may hold only letters,
// digits and underscores and must differ between pairs. MariaDB runs under DatabaseType::MYSQL.
INSTANTIATE_TEST_SUITE_P(Drivers, DbPairTest,
                         ::testing::Values(DbPair{"Libpq_PostgreSQL", DatabaseType::POSTGRESQL, "libpq", false},
                                           DbPair{"ConnectorC_MariaDB", DatabaseType::MYSQL, "mariadb", false},
                                           DbPair{"Odbc_PostgreSQL", DatabaseType::POSTGRESQL, "odbc", true},
                                           DbPair{"Odbc_MariaDB", DatabaseType::MYSQL, "odbc", true}),
                         [](const ::testing::TestParamInfo<DbPair> &info) { return std::string(info.param.name); });

} // namespace
} // namespace palvorenth::test
