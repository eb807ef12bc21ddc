/*
 * Checks the definition text shown for a database object, composed without any connection from two
 * inputs: the text the database itself gave, and the table's metadata. Text from the database
 * wins; metadata is used to write a table when there is none. The result is then terminated, and
 * for MySQL routines wrapped, so that it can be run as a script. With a target schema passed as
 * well, the same call moves the names from the source schema to the target. A last step,
 * forDisplay(), adjusts Oracle column lengths in finished text.
 */
#include "engine/SourceDdlPreview.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace palvorenth;

namespace {

// Only the engine and the schema are set. The schema "app" is the name the target tests expect to
// disappear from the text.
ConnectionConfig sourceOf(DatabaseType::Value engine) {
    ConnectionConfig config;
    config.setDatabaseType(DatabaseType(engine));
    config.setSchemaName(QStringLiteral("app"));
    return config;
}

// The tables differ only in the index, so a difference between the two generated texts comes from
// that alone.
TableMetadata orders(bool withIndex) {
    TableMetadata table(QStringLiteral("app"), QStringLiteral("orders"));
    table.addColumn(
        ColumnMetadata(QStringLiteral("id"), QStringLiteral("int4"), 4, 10, 0, false, QString(), QString()));
    table.addColumn(
        ColumnMetadata(QStringLiteral("status"), QStringLiteral("varchar"), 12, 12, 0, true, QString(), QString()));
    table.addPrimaryKey(QStringLiteral("id"));
    if (withIndex) {
        IndexMetadata index(QStringLiteral("orders_status_idx"), QStringLiteral("orders"), false);
        index.addColumn(QStringLiteral("status"));
        table.addIndex(index);
    }
    return table;
}

// The text both the DDL pane and the ddl command show, from what the database said.
TEST(SourceDdlPreviewTest, ComposesTheShownDefinition) {
    // The cases below keep pointers to these two tables, so both have to live until the loop is
    // done.
    const TableMetadata indexed = orders(true);
    const TableMetadata plain = orders(false);
    // The native text has two parts, the definition and the statements that follow it, such as
    // indexes. A null table means there is no metadata to fall back on.
    struct Case {
        const char *name;
        DatabaseType::Value engine;
        SourceDdlPreview::NativeText native;
        QString type;
        const TableMetadata *table;
        QStringList contains;
        QString startsWith;
        QString endsWith;
    };
    // The cases fix where a semicolon goes: one is added if missing, not doubled if present, and
    // not added to a text that is only a comment. Such a comment also counts as an answer, so the
    // metadata is not used although a table is given. Blank text counts as no answer. The routine
    // needs DELIMITER lines because the mysql client would otherwise end the statement at the
    // first semicolon inside the body; a view has none there.
    const Case cases[] = {
        {"native view, terminated",
         DatabaseType::POSTGRESQL,
         {"CREATE VIEW app.v AS SELECT 1", {}},
         "VIEW",
         nullptr,
         {},
         "CREATE VIEW",
         "SELECT 1;"},
        {"already terminated",
         DatabaseType::POSTGRESQL,
         {"CREATE VIEW app.v AS SELECT 1;", {}},
         "VIEW",
         nullptr,
         {},
         "CREATE VIEW",
         "SELECT 1;"},
        {"nothing at all",
         DatabaseType::POSTGRESQL,
         {"  ", {}},
         "VIEW",
         nullptr,
         {},
         "-- No DDL definition returned by database dialect for VIEW v",
         {}},
        {"comment kept as it is",
         DatabaseType::POSTGRESQL,
         {"-- not available", {}},
         "TABLE",
         &indexed,
         {},
         "-- not available",
         "-- not available"},
        {"generated table with its indexes",
         DatabaseType::POSTGRESQL,
         {{}, {}},
         "TABLE",
         &indexed,
         {"CREATE TABLE", "orders", "-- Table Indexes (1)", "orders_status_idx"},
         "CREATE TABLE",
         ";\n"},
        {"generated table without indexes",
         DatabaseType::POSTGRESQL,
         {{}, {}},
         "TABLE",
         &plain,
         {"CREATE TABLE"},
         "CREATE TABLE",
         ";"},
        {"native indexes instead of generated",
         DatabaseType::POSTGRESQL,
         {"CREATE TABLE app.orders (id int)",
          "\n\n-- Table Indexes (1)\nCREATE INDEX native_idx ON app.orders (id);\n"},
         "TABLE",
         &indexed,
         {"native_idx"},
         "CREATE TABLE",
         "(id);\n"},
        {"MariaDB routine between delimiters",
         DatabaseType::MYSQL,
         {"CREATE PROCEDURE p() BEGIN SELECT 1; END", {}},
         "PROCEDURE",
         nullptr,
         {"END\n;;"},
         "DELIMITER ;;\n",
         "DELIMITER ;"},
        {"MariaDB view, no delimiters",
         DatabaseType::MYSQL,
         {"CREATE VIEW v AS SELECT 1", {}},
         "VIEW",
         nullptr,
         {},
         "CREATE",
         "SELECT 1;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Objects without metadata are called v, the name the "No DDL definition" message is
        // expected to contain.
        const QString name = c.table ? c.table->getTableName() : QStringLiteral("v");
        const QString text = SourceDdlPreview::compose(c.native, sourceOf(c.engine), name, c.type, c.table);
        EXPECT_TRUE(text.startsWith(c.startsWith)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(c.endsWith)) << text.toStdString();
        for (const QString &part : c.contains) {
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
        }
    }
    // The native index list replaces the one written from metadata, never both.
    const QString native = SourceDdlPreview::compose(
        {QStringLiteral("CREATE TABLE app.orders (id int)"), QStringLiteral("\n\n-- Table Indexes (1)\nX;\n")},
        sourceOf(DatabaseType::POSTGRESQL), QStringLiteral("orders"), QStringLiteral("TABLE"), &indexed);
    EXPECT_EQ(native.count(QStringLiteral("-- Table Indexes")), 1);
    // Generating a table is the same as composing it with no native text, so the two ways cannot
    // drift apart unnoticed.
    EXPECT_EQ(SourceDdlPreview::generated(sourceOf(DatabaseType::POSTGRESQL), indexed),
              SourceDdlPreview::compose({}, sourceOf(DatabaseType::POSTGRESQL), QStringLiteral("orders"),
                                        QStringLiteral("TABLE"), &indexed));
}

// The text a run writes into the target schema "stage": its names, and only the indexes the run builds.
TEST(SourceDdlPreviewTest, NamedForTheTargetWithTheIndexesTheRunBuilds) {
    TableMetadata keyed = orders(true);
    // This index covers the primary key's own column. The table now has two indexes, yet the text
    // must count one, because the primary key already brings this one with it.
    IndexMetadata keyIndex(QStringLiteral("orders_pkey"), QStringLiteral("orders"), true);
    keyIndex.addColumn(QStringLiteral("id"));
    keyed.addIndex(keyIndex);
    struct Case {
        const char *name;
        DatabaseType::Value engine;
        SourceDdlPreview::NativeText native;
        const TableMetadata *table;
        QStringList contains;
        QStringList absent;
        QString startsWith;
    };
    // PostgreSQL names carry their schema, so each "app." has to become "stage.", also in the
    // foreign key's REFERENCES. The MariaDB text has no schema in its names, so a USE statement in
    // front picks the target instead. Its keys stand inside CREATE TABLE, and a separate CREATE
    // INDEX for them would build the same index twice.
    const Case cases[] = {
        {"generated PostgreSQL table: the key's index comes with the table",
         DatabaseType::POSTGRESQL,
         {{}, {}},
         &keyed,
         {"CREATE TABLE stage.orders", "CREATE INDEX IF NOT EXISTS orders_status_idx ON stage.orders (status);",
          "-- Table Indexes (1)"},
         {"orders_pkey", "app."},
         "CREATE TABLE"},
        {"native PostgreSQL table with its late foreign key",
         DatabaseType::POSTGRESQL,
         {"CREATE TABLE app.orders (id int, CONSTRAINT orders_pkey PRIMARY KEY (id))",
          "\n\n-- Foreign Keys (1, added after the data)\nALTER TABLE app.orders ADD CONSTRAINT fk FOREIGN KEY (id) "
          "REFERENCES app.customers(id);\n"},
         &keyed,
         {"CREATE TABLE stage.orders", "ALTER TABLE stage.orders", "REFERENCES stage.customers(id);"},
         {"app.", "CREATE UNIQUE INDEX"},
         "CREATE TABLE"},
        {"native MariaDB table carries its keys and indexes",
         DatabaseType::MYSQL,
         {"CREATE TABLE `orders` (`id` int, PRIMARY KEY (`id`), KEY `orders_status_idx` (`status`))",
          QStringLiteral("")},
         &keyed,
         {"CREATE TABLE `orders`"},
         {"CREATE UNIQUE INDEX", "CREATE INDEX", "`app`"},
         "USE `stage`;\nCREATE TABLE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // This overload takes the target schema as its third argument, ahead of the object's name;
        // the one used in the test above has no target.
        const QString text = SourceDdlPreview::compose(c.native, sourceOf(c.engine), QStringLiteral("stage"),
                                                       QStringLiteral("orders"), QStringLiteral("TABLE"), c.table);
        EXPECT_TRUE(text.startsWith(c.startsWith)) << text.toStdString();
        for (const QString &part : c.contains)
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
        // A leftover source name or a repeated index would not disturb the checks for wanted
        // parts, so it is looked for separately.
        for (const QString &part : c.absent)
            EXPECT_FALSE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    }
    // Without a target the text keeps the source's names, still without the key's index.
    const QString sourceNamed = SourceDdlPreview::generated(sourceOf(DatabaseType::POSTGRESQL), keyed);
    EXPECT_TRUE(sourceNamed.contains(QStringLiteral("CREATE TABLE app.orders"))) << sourceNamed.toStdString();
    EXPECT_FALSE(sourceNamed.contains(QStringLiteral("orders_pkey"))) << sourceNamed.toStdString();
}

TEST(SourceDdlPreviewTest, VarcharSemanticsOnlyForOracleTables) {
    // The length has no unit. In Oracle that leaves it to the session's setting whether 20 means
    // bytes or characters, which is why the unit is worth writing out.
    const QString ddl = QStringLiteral("CREATE TABLE t (name VARCHAR2(20))");
    EXPECT_EQ(
        SourceDdlPreview::forDisplay(ddl, QStringLiteral("TABLE"), DatabaseType::POSTGRESQL, VarcharSemantics::BYTE),
        ddl);
    // The engine alone is not enough: a view's text on Oracle comes back unchanged as well.
    EXPECT_EQ(SourceDdlPreview::forDisplay(ddl, QStringLiteral("VIEW"), DatabaseType::ORACLE, VarcharSemantics::BYTE),
              ddl);
    // This comment holds the same VARCHAR2(20) that is rewritten in a real definition, so
    // replacing the pattern wherever it occurs would fail here.
    const QString comment = QStringLiteral("-- Error extracting DDL: VARCHAR2(20)");
    EXPECT_EQ(
        SourceDdlPreview::forDisplay(comment, QStringLiteral("TABLE"), DatabaseType::ORACLE, VarcharSemantics::CHAR),
        comment);
    EXPECT_TRUE(SourceDdlPreview::forDisplay(ddl, QStringLiteral("TABLE"), DatabaseType::ORACLE, VarcharSemantics::CHAR)
                    .contains(QStringLiteral("VARCHAR2(20 CHAR)")));
}

} // namespace
