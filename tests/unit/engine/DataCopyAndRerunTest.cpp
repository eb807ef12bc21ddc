/*
 * Tests the data copy and what follows a run, from batch size and value binding to the rerun
 * profile, the error report and the choice of engine. The copy tests call TableDataCopier's static
 * helpers directly or run a whole engine through CopyEngineHarness, whose source and target tables
 * are filled and inspected in memory. The rerun tests hand a CopyTaskConfig and a failure list to
 * RerunProfileWriter and read back the files it leaves in a temporary folder. Passwords go through
 * the credential store set on ProfileXmlManager, which is shared state: a test that saves profiles
 * installs an in-memory store first and clears it at the end.
 */
#include "CopyEngineHarness.h"
#include "db/SqlType.h"
#include "engine/CopyEngineFactory.h"
#include "engine/RerunProfileWriter.h"
#include "engine/RunMessageLevel.h"
#include "engine/TableDataCopier.h"
#include "profile/FullProfileConfig.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace palvorenth;
using namespace palvorenth::test;

namespace {

// The expected size is 10000 divided by the column count, held between 50 and the configured size.
// With 25 columns that gives 400; with 300 it would give 33 and is raised to 50; with 5 it would
// give 2000 and stays at the configured 200. Zero columns leave the configured size as it is, with
// no division.
TEST(DataCopyTest, EffectiveBatchSizeKeepsAboutTenThousandValues) {
    const struct {
        int configured, columns, expected;
    } cases[] = {{1000, 10, 1000}, {1000, 25, 400}, {1000, 100, 100}, {1000, 200, 50},
                 {1000, 300, 50},  {1000, 0, 1000}, {200, 5, 200}};
    for (const auto &c : cases)
        EXPECT_EQ(TableDataCopier::effectiveBatchSize(c.configured, c.columns), c.expected) << c.columns;
}

TEST(DataCopyTest, BindingRulesByValueAndColumn) {
    const auto column = [](const char *typeName, int code) {
        return ColumnMetadata(QStringLiteral("c"), QString::fromLatin1(typeName), code, 0, 0, true, QString(),
                              QString());
    };
    // Each row pairs a value and a column with the kind that must be bound. A character object is
    // recognised either by the type name (NCLOB with code OTHER) or by the code (CLOB with name
    // text). The last row shows the fallback: a bool cannot become a date, so it stays a Bool
    // instead of failing the row.
    const struct {
        const char *label;
        db::Value value;
        ColumnMetadata column;
        db::Value::Kind kind;
        // Compared only when the bound value is null, since a typed null has to tell the driver
        // which type it stands for; the 0 in the other rows is filler.
        int nullType;
    } cases[] = {
        {"null keeps the column's type", db::Value(), column("int4", db::SqlType::INTEGER), db::Value::Kind::Null,
         db::SqlType::INTEGER},
        {"text into NCLOB is a character object", db::Value::text(QStringLiteral("t")),
         column("NCLOB", db::SqlType::OTHER), db::Value::Kind::Clob, 0},
        {"text into CLOB code", db::Value::text(QStringLiteral("t")), column("text", db::SqlType::CLOB),
         db::Value::Kind::Clob, 0},
        {"text into varchar stays text", db::Value::text(QStringLiteral("t")), column("varchar", db::SqlType::VARCHAR),
         db::Value::Kind::Text, 0},
        {"bytes stay bytes", db::Value::bytes("ab"), column("bytea", db::SqlType::BINARY), db::Value::Kind::Bytes, 0},
        {"number takes the column's type", db::Value::fromInt(5), column("numeric", db::SqlType::NUMERIC),
         db::Value::Kind::Decimal, 0},
        {"refused conversion binds untyped", db::Value::fromBool(true), column("date", db::SqlType::DATE),
         db::Value::Kind::Bool, 0},
    };
    for (const auto &c : cases) {
        // toBoundForm changes its argument in place, so it works on a copy and the table of cases
        // stays constant.
        db::Value bound = c.value;
        TableDataCopier::toBoundForm(bound, c.column, TableDataCopier::isCharacterObjectColumn(c.column));
        EXPECT_EQ(bound.kind(), c.kind) << c.label;
        if (c.kind == db::Value::Kind::Null) {
            EXPECT_EQ(bound.typeCode(), c.nullType);
        }
    }
}

TEST(DataCopyTest, FailedRowTextNamesEveryColumnAndShortensLargeValues) {
    const QList<ColumnMetadata> columns{
        ColumnMetadata(QStringLiteral("id"), QStringLiteral("int4"), 4, 0, 0, false, QString(), QString()),
        ColumnMetadata(QStringLiteral("note"), QStringLiteral("text"), 12, 0, 0, true, QString(), QString()),
        ColumnMetadata(QStringLiteral("doc"), QStringLiteral("bytea"), -2, 0, 0, true, QString(), QString()),
        ColumnMetadata(QStringLiteral("body"), QStringLiteral("text"), 2005, 0, 0, true, QString(), QString())};
    const db::Value row[] = {db::Value::fromInt(7), db::Value(), db::Value::blob(QByteArray(100, '\x01')),
                             db::Value::clob(QString(5000, QLatin1Char('x')))};
    const QString text = TableDataCopier::describeFailedRow(QStringLiteral("INSERT X"), columns, row, 7);
    // A null is written out as a word, and binary data as its length followed by its first bytes
    // in hex, so a reader can tell an empty column from a large one.
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("INSERT X\n\n-- [FAILED ROW #7 OF BATCH]:\n-- Parameters: \n--   id = 7\n"
                                       "--   note = null\n--   doc = <100 bytes> 0x0101")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("... <5000 characters>")));
    // The body value alone has 5000 characters; the limit proves that it was cut and only its
    // length reported, which keeps one bad row from flooding the report.
    EXPECT_LT(text.size(), 600);
}

TEST(DataCopyTest, SourceQueryNamesTheCopiedColumnsSoNamesDifferingInCaseAndGeneratedColumnsReadRight) {
    CopyEngineHarness h;
    // id and "ID" are two columns; gen, between them, is generated and never read.
    TableMetadata table(QStringLiteral("src"), QStringLiteral("t"));
    for (const char *name : {"id", "gen", "ID", "name"})
        table.addColumn(ColumnMetadata(QString::fromLatin1(name), QStringLiteral("varchar"), db::SqlType::VARCHAR, 100,
                                       0, true, QString(), QString()));
    // Index 1 is gen. It sits between the two ids on purpose: if it were read after all, each
    // later value would move one place and land in the wrong column.
    table.columns()[1].setVirtualColumn(true);
    h.source.createTable(QStringLiteral("t"), {"id", "gen", "ID", "name"});
    for (int i = 1; i <= 3; ++i)
        h.source.addRow(QStringLiteral("t"), {db::Value::fromInt(i), db::Value::text(QStringLiteral("gen-%1").arg(i)),
                                              db::Value::text(QStringLiteral("upper-%1").arg(i)),
                                              db::Value::text(QStringLiteral("name-%1").arg(i))});
    h.target.createTable(QStringLiteral("t"), {});
    h.config.setCopySchemaStructures(false);
    h.config.setConflictMode(ConflictMode::SKIP_EXISTING);
    h.config.setSelectedTables(QList<TableMetadata>{table});
    h.makeEngine()->run();
    // PostgreSQL folds unquoted names to lower case, so ID without quotes would read the id column
    // a second time. ONLY leaves out rows of inheriting child tables, which would otherwise be
    // read through the parent too.
    EXPECT_TRUE(h.logLines().contains(QStringLiteral("Executing Query: SELECT id, \"ID\", name FROM ONLY src.t")));
    ASSERT_EQ(h.target.rowCount(QStringLiteral("t")), 3);
    const auto rows = h.target.rows(QStringLiteral("t"));
    // The third row must arrive as 3, upper-3, name-3. A lookup that ignored case would put 3 in
    // the second place, and a select list that kept gen would put gen-3 there.
    EXPECT_EQ(rows[2][0].toInt(), 3);
    EXPECT_EQ(rows[2][1].toString(), QStringLiteral("upper-3"));
    EXPECT_EQ(rows[2][2].toString(), QStringLiteral("name-3"));

    // The second half covers a table left with no column to copy. Its source has 3 rows, yet no
    // batch may reach the target, because an insert without columns would carry no data.
    CopyEngineHarness v;
    TableMetadata virtualOnly = v.addSourceTable(QStringLiteral("v"), 3, {});
    virtualOnly.columns()[0].setVirtualColumn(true);
    v.config.setSelectedTables(QList<TableMetadata>{virtualOnly});
    v.makeEngine()->run();
    EXPECT_TRUE(v.logLines().contains(QStringLiteral("Table v has only virtual columns. Skipping data copy.")));
    EXPECT_EQ(v.target.rowCount(QStringLiteral("v")), 0);
    EXPECT_TRUE(v.target.batches().isEmpty());
}

TEST(RerunProfileTest, NamesFoldersAndTableList) {
    // Characters are replaced one for one and runs are not merged: the space and the bracket
    // before "copy" give two underscores.
    EXPECT_EQ(RerunProfileWriter::safeFileName(QStringLiteral("Sales 2026/Q1 (copy)")),
              QStringLiteral("Sales_2026_Q1__copy_"));
    const QList<FailedObjectEntry> failures{
        FailedObjectEntry(QStringLiteral("ORDERS"), QStringLiteral("TABLE_DDL"), QStringLiteral("DDL"), {}, {}, {}, 0),
        FailedObjectEntry(QStringLiteral("idx (ITEMS)"), QStringLiteral("INDEX"), QStringLiteral("INDEXES"), {}, {}, {},
                          0),
        FailedObjectEntry(QStringLiteral("ORDERS"), QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"), {}, {}, {},
                          0),
        FailedObjectEntry(QStringLiteral("LINES"), QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"), {}, {}, {},
                          0)};
    // ORDERS failed in its definition and again in its data but is listed once, at its first
    // place. The index entry adds no table, although its name mentions ITEMS, because a failed
    // index does not mean that rows are missing.
    EXPECT_EQ(RerunProfileWriter::failedTableNames(failures), (QStringList{"ORDERS", "LINES"}));

    CopyTaskConfig task;
    FullProfileConfig origin;
    origin.setProfileName(QStringLiteral("Nightly"));
    // Switched on in the origin so that the check below proves the rerun profile turns views off,
    // rather than merely inheriting a false.
    origin.setCopyViews(true);
    task.setOriginProfile(origin);
    RerunProfileWriter writer(task, [](const QString &) {});
    const FullProfileConfig rerun = writer.buildRerunProfile({QStringLiteral("ORDERS")});
    EXPECT_EQ(rerun.getProfileName(), QStringLiteral("[Rerun] Nightly"));
    EXPECT_EQ(rerun.getDescription(), QStringLiteral("Auto-generated Rerun Profile for 1 failed/remaining tables"));
    EXPECT_FALSE(rerun.isCopyViews());
    EXPECT_TRUE(rerun.isCopyStructure());
    // Without an origin file there is no folder to write beside, so the writer falls back to one
    // under the user's home. Once the file is set, its own folder is used.
    EXPECT_EQ(writer.targetFolder(), QDir::home().filePath(QStringLiteral("Documents/Palvorenth")));
    task.setOriginProfileFile(QStringLiteral("/tmp/profiles/nightly.quorel"));
    EXPECT_EQ(RerunProfileWriter(task, {}).targetFolder(), QStringLiteral("/tmp/profiles"));
}

// A run whose tables all copied but whose keys stand over orphan rows: a report naming the keys, and no
// rerun profile, since there is nothing to copy again.
TEST(RerunProfileTest, OrphanRowsAloneGetAReportWithoutARerunProfile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    CopyTaskConfig task;
    FullProfileConfig origin;
    origin.setProfileName(QStringLiteral("Nightly"));
    task.setOriginProfile(origin);
    // Only the folder part of this path matters here; the profile file itself is never created.
    task.setOriginProfileFile(QDir(folder.path()).filePath(QStringLiteral("nightly.quorel")));
    QStringList announced;
    RerunProfileWriter writer(task, [&](const QString &line) { announced << line; });
    EXPECT_TRUE(writer.write({}, 10, 0).errorReportFile.isNull()) << "nothing to report";
    // The orphans have to be handed over before write(), which takes only the failures and the two
    // figures. They alone turn the same call from writing nothing into writing a report.
    writer.setForeignKeyOrphans({ForeignKeyOrphans{QStringLiteral("fk_emp_dept"), QStringLiteral("employees"), 176}});
    const RerunProfileWriter::Result result = writer.write({}, 10, 0);
    EXPECT_TRUE(result.rerunProfileFile.isNull());
    ASSERT_FALSE(result.errorReportFile.isNull());
    QFile report(result.errorReportFile);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(report.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("fk_emp_dept"))) << html.toStdString();
    // The angle brackets tie the number to the whole text of one HTML element, so a 176 inside a
    // longer number would not match.
    EXPECT_TRUE(html.contains(QStringLiteral(">176<"))) << html.toStdString();
    // Counted over both calls: the first wrote nothing and must stay silent, the second announces
    // its report once.
    EXPECT_EQ(announced.size(), 1) << announced.join(QLatin1Char('\n')).toStdString();
}

// The level is worked out from the text of the line alone, so the wording of run messages matters:
// rewording an error or a warning can change its level. Either cross sign marks an error, and
// leading spaces before "Warning" do not hide it.
TEST(RunMessageLevelTest, ErrorsAndWarningsOfTheRunKeepTheirLevel) {
    using Level = ConsoleLogger::Level;
    const std::pair<const char *, Level> cases[] = {
        {"❌ ERROR [DATA] departments: duplicate key", Level::ERROR},
        {"✗ ERROR [DATA] departments: refused", Level::ERROR},
        {"Warning: Foreign key fk on emp has 176 orphan row(s)", Level::WARN},
        {"  Warning during truncate emp: locked", Level::WARN},
        {"Created table DDL on target: emp", Level::INFO},
        {"Copied Sequence: emp_seq", Level::INFO},
    };
    for (const auto &[line, level] : cases) {
        EXPECT_EQ(RunMessageLevel::of(QString::fromUtf8(line)), level) << line;
    }
}

TEST(CopyEngineFactoryTest, ChoosesTheEngineByTarget) {
    CopyEngineHarness h;
    const struct {
        std::optional<DatabaseType> type;
        const char *engine;
    } cases[] = {{DatabaseType::POSTGRESQL, "PostgreSqlCopyEngine"},
                 {DatabaseType::MYSQL, "MySqlCopyEngine"},
                 {DatabaseType::SQL_SERVER, "SqlServerCopyEngine"},
                 {DatabaseType::ORACLE, "OracleCopyEngine"},
                 {std::nullopt, "OracleCopyEngine"}};
    for (const auto &c : cases) {
        // The engine is given a pointer to this copy, so the copy must outlive it. Being declared
        // earlier in the same loop body, it is destroyed after the engine.
        CopyTaskConfig task = h.config;
        ConnectionConfig target = task.getTargetConfig();
        target.setDatabaseType(c.type);
        task.setTargetConfig(target);
        task.setSelectedTables(std::nullopt);
        // The engine is identified by the name in its STARTED message, which is why each one has
        // to be run and not just created.
        QString started;
        auto engine = CopyEngineFactory::createEngine(
            &task,
            [&](const CopyProgressEvent &e) {
                if (e.getType() == CopyProgressEvent::EventType::STARTED)
                    started = e.getMessage();
            },
            nullptr, h.services());
        engine->run();
        if (c.type) {
            EXPECT_TRUE(started.startsWith(QStringLiteral("Starting ") + QString::fromLatin1(c.engine))) << c.engine;
        }
    }
    // A missing task is refused when the engine is created, before any run could start.
    EXPECT_THROW(CopyEngineFactory::createEngine(nullptr, {}), std::invalid_argument);
}

} // namespace

#include "profile/InMemoryCredentialStore.h"
#include "profile/ProfileXmlManager.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// A rerun profile refers to its origin's stored passwords instead of storing them again; the reference
// holds only for a file that reaches the same servers as the origin.
// Two runs that end in the same second keep each its own report and rerun profile; both files hold the
// run's data (the report failing rows' values) and are their owner's only.
TEST(RerunProfileTest, RunsOfTheSameSecondKeepTheirOwnOwnerOnlyFiles) {
    // Installed before the first save, so that saving profiles here does not reach the store of
    // the user's system.
    ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
    QTemporaryDir dir;
    FullProfileConfig origin;
    origin.setProfileName(QStringLiteral("Nightly"));
    origin.setDatabaseType(DatabaseType::POSTGRESQL);
    const QString originFile = dir.filePath(QStringLiteral("nightly.quorel"));
    ProfileXmlManager::saveProfile(&origin, originFile);
    CopyTaskConfig task;
    task.setOriginProfile(origin);
    task.setOriginProfileFile(originFile);
    const QList<FailedObjectEntry> failures{FailedObjectEntry(QStringLiteral("ORDERS"), QStringLiteral("TABLE_DATA"),
                                                              QStringLiteral("DATA"), {}, {}, {}, 0)};
    QSet<QString> files;
    // Clears the read and write bits of the owner and the current user and demands that nothing is
    // left, so a single group, other or execute bit fails the check. Both spellings are cleared
    // because Qt can report the same right as owner and as user.
    const auto ownerOnly = [](const QString &path) {
        return (QFile(path).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                              QFileDevice::WriteUser)) == QFileDevice::Permissions();
    };
    EXPECT_TRUE(ownerOnly(originFile));
    for (int run = 0; run < 3; ++run) {
        const RerunProfileWriter::Result written =
            RerunProfileWriter(task, [](const QString &) {}).write(failures, 0, 0);
        ASSERT_FALSE(written.rerunProfileFile.isEmpty());
        ASSERT_FALSE(written.errorReportFile.isEmpty());
        // Paths go into a set, so a name used twice would be counted once. Three runs with two
        // files each must give 6.
        files << written.rerunProfileFile << written.errorReportFile;
        EXPECT_TRUE(ownerOnly(written.rerunProfileFile)) << written.rerunProfileFile.toStdString();
        EXPECT_TRUE(ownerOnly(written.errorReportFile)) << written.errorReportFile.toStdString();
        EXPECT_TRUE(written.errorReportFile.endsWith(QLatin1String(".html")));
        EXPECT_GT(QFileInfo(written.errorReportFile).size(), 0);
    }
    EXPECT_EQ(files.size(), 6) << "a run of the same second replaced another's file";
    ProfileXmlManager::setCredentialStore(nullptr);
}

TEST(RerunProfileTest, RefersToTheOriginsStoredPasswordsAndAddsNoEntry) {
    auto store = std::make_shared<InMemoryCredentialStore>();
    ProfileXmlManager::setCredentialStore(store);
    QTemporaryDir dir;
    const ConnectionConfig source(DatabaseType::POSTGRESQL, QStringLiteral("db1"), 5432, QStringLiteral("shop"),
                                  QStringLiteral("public"), QStringLiteral("reader"), QStringLiteral("s3cret-S"));
    const ConnectionConfig target(DatabaseType::POSTGRESQL, QStringLiteral("db2"), 5432, QStringLiteral("staging"),
                                  QStringLiteral("public"), QStringLiteral("writer"), QStringLiteral("s3cret-T"));
    FullProfileConfig origin;
    origin.setProfileName(QStringLiteral("Nightly"));
    origin.setDatabaseType(DatabaseType::POSTGRESQL);
    origin.setSourceConfig(source);
    origin.setTargetConfig(target);
    const QString originFile = dir.filePath(QStringLiteral("nightly.quorel"));
    ProfileXmlManager::saveProfile(&origin, originFile);
    // One entry for each side's password; this is the baseline for the counts that follow.
    ASSERT_EQ(store->entries().size(), 2);

    CopyTaskConfig task;
    task.setSourceConfig(source);
    task.setTargetConfig(target);
    task.setOriginProfile(origin);
    task.setOriginProfileFile(originFile);
    const QList<FailedObjectEntry> failures{FailedObjectEntry(QStringLiteral("ORDERS"), QStringLiteral("TABLE_DATA"),
                                                              QStringLiteral("DATA"), {}, {}, {}, 0)};
    // The task connects to the same servers with the same passwords as the saved origin, which is
    // the condition for referring to its entries.
    const RerunProfileWriter::Result written = RerunProfileWriter(task, [](const QString &) {}).write(failures, 0, 0);
    ASSERT_FALSE(written.rerunProfileFile.isEmpty());
    EXPECT_EQ(store->entries().size(), 2) << "a rerun profile adds no credential entry";
    const FullProfileConfig rerun = ProfileXmlManager::loadProfile(written.rerunProfileFile);
    // The rerun file has no entries of its own, so both passwords are found through its reference
    // to the origin.
    EXPECT_EQ(rerun.getSourceConfig().getPassword(), QStringLiteral("s3cret-S"));
    EXPECT_EQ(rerun.getTargetConfig().getPassword(), QStringLiteral("s3cret-T"));

    // The same reference in a file that points the source elsewhere borrows nothing.
    QFile file(written.rerunProfileFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    // Only the source host changes; the target still matches the origin.
    text.replace(QStringLiteral("<Host>db1</Host>"), QStringLiteral("<Host>evil.example</Host>"));
    const QString tampered = dir.filePath(QStringLiteral("tampered.quorel"));
    QFile out(tampered);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
    out.close();
    const FullProfileConfig borrowed = ProfileXmlManager::loadProfile(tampered);
    EXPECT_TRUE(borrowed.getSourceConfig().getPassword().isEmpty());
    // The target's password is withheld as well, although its server is unchanged: the reference
    // holds for both sides together or not at all.
    EXPECT_TRUE(borrowed.getTargetConfig().getPassword().isEmpty());

    // When the origin's stored passwords are no longer the run's, the rerun profile keeps its own entries.
    store->write(
        ProfileXmlManager::credentialKey(QFileInfo(originFile).canonicalFilePath(), ProfileXmlManager::Side::Source),
        QStringLiteral("rotated"));
    // The stored source password is now "rotated" while the task still uses the old one, so a
    // reference would load a password the run did not use. The writer therefore stores the run's
    // own passwords under the new file.
    const RerunProfileWriter::Result own = RerunProfileWriter(task, [](const QString &) {}).write(failures, 0, 0);
    // Two entries of the origin plus two of this rerun profile. The rotated password replaced an
    // entry and added none, and the target gets its own entry even though only the source
    // differed.
    EXPECT_EQ(store->entries().size(), 4);
    EXPECT_EQ(ProfileXmlManager::loadProfile(own.rerunProfileFile).getSourceConfig().getPassword(),
              QStringLiteral("s3cret-S"));

    // Forgetting a profile's passwords removes its entries only.
    ProfileXmlManager::forgetPasswords(own.rerunProfileFile);
    // The origin's two entries must survive, since the first rerun profile still depends on them.
    EXPECT_EQ(store->entries().size(), 2);
    ProfileXmlManager::forgetPasswords(originFile);
    // Nothing is left over, which also shows that the first rerun profile never stored an entry.
    EXPECT_TRUE(store->entries().isEmpty());
    ProfileXmlManager::setCredentialStore(nullptr);
}

} // namespace
