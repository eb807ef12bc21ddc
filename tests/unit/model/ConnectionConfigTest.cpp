/*
 * Checks the settings a copy run starts from: engine traits and connection addresses, the rules of
 * ConnectionConfig for ports, custom addresses and equality, and the defaults and selection lists
 * of CopyTaskConfig. Most tests build a value, change it step by step and read it back, so the
 * order of the setters is part of what is tested. Names and texts of the enumeration classes and
 * the FailedObjectEntry record are checked last.
 */
#include "model/ConnectionConfig.h"

#include "engine/CopyTaskConfig.h"
#include "model/ConflictMode.h"
#include "model/FailedObjectEntry.h"
#include "model/VarcharSemantics.h"
#include "support/QtPrinters.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace palvorenth;

TEST(DatabaseTypeTest, TraitsAndNamesRoundTrip) {
    // Stops the test when an engine is added, so that the new one gets a row below.
    ASSERT_EQ(DatabaseType::values().size(), 4);
    const struct {
        DatabaseType type;
        const char *name;
        const char *display;
        int port;
    } cases[] = {
        {DatabaseType::ORACLE, "ORACLE", "Oracle Database", 1521},
        {DatabaseType::POSTGRESQL, "POSTGRESQL", "PostgreSQL", 5432},
        {DatabaseType::MYSQL, "MYSQL", "MySQL / MariaDB", 3306},
        {DatabaseType::SQL_SERVER, "SQL_SERVER", "Microsoft SQL Server", 1433},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.type.name(), QLatin1String(c.name));
        EXPECT_EQ(c.type.getDisplayName(), QString::fromUtf8(c.display));
        EXPECT_EQ(c.type.toString(), QString::fromUtf8(c.display));
        EXPECT_EQ(c.type.getDefaultPort(), c.port);
        EXPECT_FALSE(c.type.getDriverName().isEmpty());
        // The lookup takes the constant's name in its exact case, so "oracle" finds nothing, just
        // like the unknown "DB2".
        EXPECT_EQ(DatabaseType::fromName(QLatin1String(c.name))->value(), c.type.value());
    }
    EXPECT_FALSE(DatabaseType::fromName(QStringLiteral("oracle")).has_value());
    EXPECT_FALSE(DatabaseType::fromName(QStringLiteral("DB2")).has_value());
}

TEST(DatabaseTypeTest, BuildConnectionUrlFillsEveryPlace) {
    const struct {
        DatabaseType type;
        QString host;
        int port;
        QString database;
        const char *expected;
    } cases[] = {
        {DatabaseType::MYSQL, QStringLiteral("  db1  "), 0, QStringLiteral("shop"),
         "jdbc:mysql://db1:3306/shop?useSSL=false&allowPublicKeyRetrieval=true&serverTimezone=UTC"},
        {DatabaseType::POSTGRESQL, QString(), -5, QString(), "jdbc:postgresql://localhost:5432/"},
        {DatabaseType::ORACLE, QStringLiteral("ora"), 1522, QStringLiteral(" ORCLPDB1 "),
         "jdbc:oracle:thin:@//ora:1522/ORCLPDB1"},
        {DatabaseType::SQL_SERVER, QStringLiteral("mssql"), 14330, QString(),
         "jdbc:sqlserver://mssql:14330;databaseName=;encrypt=false"},
    };
    // The rows cover the fallbacks: port 0 or -5 gives the engine's default, a null host gives
    // localhost, and host and database are trimmed. A missing database leaves its place empty, as
    // in "databaseName=;", instead of dropping it.
    for (const auto &c : cases) {
        EXPECT_EQ(c.type.buildConnectionUrl(c.host, c.port, c.database), QLatin1String(c.expected));
    }
}

TEST(ConnectionConfigTest, NewRecordAndPortRules) {
    ConnectionConfig config;
    // A new record already stands for Oracle on localhost with port 1521.
    EXPECT_EQ(config.getEffectiveConnectionUrl(), QStringLiteral("jdbc:oracle:thin:@//localhost:1521/"));

    // 1521 counts as a typed port even though it is only the starting value, so the switch doesn't
    // bring in 1433.
    config.setDatabaseType(DatabaseType::SQL_SERVER);
    EXPECT_EQ(config.getPort(), 1521) << "a typed port survives an engine switch";

    // Port 0 means not set, and the next engine switch fills it in with that engine's default,
    // here 5432.
    config.setPort(0);
    config.setDatabaseType(DatabaseType::POSTGRESQL);
    EXPECT_EQ(config.getPort(), 5432);
    // With 0 stored and no switch afterwards, the address works out the default port by itself.
    config.setPort(0);
    EXPECT_EQ(config.getEffectiveConnectionUrl(), QStringLiteral("jdbc:postgresql://localhost:5432/"));

    // Without an engine there is no address form to fill, and the result is empty instead of an
    // error.
    config.setDatabaseType(std::nullopt);
    EXPECT_EQ(config.getEffectiveConnectionUrl(), QString());
}

TEST(ConnectionConfigTest, CustomAddressWinsOnlyWhenNotBlank) {
    ConnectionConfig config(DatabaseType::POSTGRESQL, QStringLiteral("h"), 5433, QStringLiteral("d"),
                            QStringLiteral("s"), QStringLiteral("u"), QStringLiteral("p"));
    // Blanks and tabs alone count as no custom address, so the address is built from the fields. A
    // real one is used trimmed and in place of host, port and database.
    config.setCustomConnectionUrl(QStringLiteral("   \t "));
    EXPECT_EQ(config.getEffectiveConnectionUrl(), QStringLiteral("jdbc:postgresql://h:5433/d"));
    config.setCustomConnectionUrl(QStringLiteral("  jdbc:postgresql://other:1/x  "));
    EXPECT_EQ(config.getEffectiveConnectionUrl(), QStringLiteral("jdbc:postgresql://other:1/x"));
}

TEST(ConnectionConfigTest, EqualityAndHashIgnorePasswordAndCustomAddress) {
    const ConnectionConfig a(DatabaseType::MYSQL, QStringLiteral("h"), 3306, QStringLiteral("d"), QStringLiteral("s"),
                             QStringLiteral("u"), QStringLiteral("one"));
    // Starts as a full copy, so password and custom address are the only differences when the two
    // are compared.
    ConnectionConfig b = a;
    b.setPassword(QStringLiteral("two"));
    b.setCustomConnectionUrl(QStringLiteral("jdbc:mysql://elsewhere/"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The set folds both into one element only if equality and hash agree, which is the rule QSet
    // depends on.
    EXPECT_EQ(QSet<ConnectionConfig>({a, b}).size(), 1);

    // Returns a copy of the base record with one change applied. As each copy starts from the same
    // record, an inequality can come from that one field only.
    const auto differing = [&](auto change) {
        ConnectionConfig c = a;
        change(c);
        return c;
    };
    EXPECT_NE(a, differing([](ConnectionConfig &c) { c.setPort(3307); }));
    EXPECT_NE(a, differing([](ConnectionConfig &c) { c.setDatabaseType(DatabaseType::POSTGRESQL); }));
    // The host is compared with its case: "h" and "H" are different connections.
    EXPECT_NE(a, differing([](ConnectionConfig &c) { c.setHost(QStringLiteral("H")); }));
    EXPECT_NE(a, differing([](ConnectionConfig &c) { c.setDatabaseName(QStringLiteral("x")); }));
    EXPECT_NE(a, differing([](ConnectionConfig &c) { c.setSchemaName(QString()); }));
    EXPECT_NE(a, differing([](ConnectionConfig &c) { c.setUsername(QStringLiteral("v")); }));
}

TEST(CopyTaskConfigTest, DefaultsAndSelectedListRules) {
    CopyTaskConfig task;
    EXPECT_EQ(task.getConflictMode(), ConflictMode::DROP_AND_RECREATE);
    EXPECT_EQ(task.getVarcharSemantics(), VarcharSemantics::CHAR);
    EXPECT_EQ(task.getBatchSize(), 1000);
    EXPECT_EQ(task.getFetchSize(), 1000);
    EXPECT_TRUE(task.isCopyData() && task.isCopyViews() && task.isCopyProcedures());
    // Selection lists start as no list at all, which is not the same as an empty one.
    EXPECT_FALSE(task.getSelectedViews().has_value());

    task.setSelectedTriggers(QStringList{QStringLiteral("T1")});
    EXPECT_EQ(*task.getSelectedTriggers(), QStringList{QStringLiteral("T1")});
}

// A kind the wizard never fetched arrives as no list and must stay one, so that the run copies all of that
// kind; a fetched kind with nothing ticked arrives as an empty list and copies none. Each setter is checked
// after the field already held a list, where folding "no list" into "empty" would silently copy nothing.
TEST(CopyTaskConfigTest, NoListStaysDistinctFromAnEmptyList) {
    using Getter = const std::optional<QStringList> &(CopyTaskConfig::*)() const;
    using Setter = void (CopyTaskConfig::*)(const std::optional<QStringList> &);
    // Member pointers send the four kinds through the same checks. A new selectable kind needs
    // only a row here.
    const struct {
        const char *kind;
        Getter get;
        Setter set;
    } kinds[] = {
        {"views", &CopyTaskConfig::getSelectedViews, &CopyTaskConfig::setSelectedViews},
        {"sequences", &CopyTaskConfig::getSelectedSequences, &CopyTaskConfig::setSelectedSequences},
        {"triggers", &CopyTaskConfig::getSelectedTriggers, &CopyTaskConfig::setSelectedTriggers},
        {"routines", &CopyTaskConfig::getSelectedRoutines, &CopyTaskConfig::setSelectedRoutines},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.kind);
        // A fresh task for each kind, so a list left by an earlier row can't affect this one.
        CopyTaskConfig task;
        (task.*k.set)(QStringList{QStringLiteral("A")});
        (task.*k.set)(std::nullopt);
        EXPECT_FALSE((task.*k.get)().has_value());
        (task.*k.set)(QStringList());
        // Must stop the test on failure, because the next line dereferences the optional, which is
        // undefined when it holds nothing.
        ASSERT_TRUE((task.*k.get)().has_value());
        EXPECT_TRUE((task.*k.get)()->isEmpty());
    }
}

TEST(EnumerationTest, ConflictModeAndVarcharSemanticsTexts) {
    // The constants are plain enumeration values, so they are wrapped in their class to reach its
    // getters. fromName goes the other way and returns an optional.
    EXPECT_EQ(ConflictMode(ConflictMode::SKIP_EXISTING).getI18nKey(), QStringLiteral("schema.conflict.skip"));
    EXPECT_EQ(ConflictMode::fromName(QStringLiteral("TRUNCATE_ONLY"))->value(), ConflictMode::TRUNCATE_ONLY);
    EXPECT_EQ(VarcharSemantics(VarcharSemantics::AS_IS).getLabel(), QStringLiteral("As Is (Source)"));
    EXPECT_EQ(VarcharSemantics(VarcharSemantics::BYTE).getCode(), QStringLiteral("BYTE"));
    EXPECT_EQ(VarcharSemantics::fromName(QStringLiteral("CHAR"))->toString(), QStringLiteral("Char Semantics"));

    // No time is among the arguments, so a valid timestamp has to come from the entry itself. A
    // null error code stays null.
    const FailedObjectEntry entry(QStringLiteral("T"), QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"),
                                  QStringLiteral("boom"), QString(), QString(), 42);
    EXPECT_TRUE(entry.getTimestamp().isValid());
    EXPECT_TRUE(entry.getErrorCode().isNull());
    EXPECT_EQ(entry.getRowsCopiedBeforeFailure(), 42);
}
