// Rows that follow foreign keys, on both real servers. A schema of its own: a chain of four tables, a
// self-reference (an employee's manager, with a loop in the data), a two-table cycle (a team's lead is one of
// its members), a two-column key and nullable keys. For each choice the target holds exactly the rows that a
// reference worked out here from the source's plain rows gives, every key of the target holds, no orphan is
// reported and the dry-run counts are the rows copied.
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyRunServices.h"
#include "engine/CopyTaskConfig.h"
#include "engine/ErrorResolutionHandler.h"
#include "engine/FilteredRowCounter.h"
#include "integration/engine/EngineSchemaFixture.h"
#include "metadata/SchemaExtractor.h"
#include "rule/FilterRuleProfile.h"

#include <QHash>
#include <QSet>
#include <gtest/gtest.h>

using namespace palvorenth;

namespace {

// Columns pair up with parentColumns by position. The parent columns must be the parent's primary
// key in the same order, because reference() looks a key's text up among the parents' row keys:
// order_line's "5|2" has to equal the key text of an orders row.
struct Key {
    QStringList columns;
    QString parent;
    QStringList parentColumns;
};

// The position of a key in this list is its identity elsewhere: sourceRows() selects key k as
// result column 3 + k and stores it as references[k].
struct Table {
    QString name;
    QStringList primaryKey;
    QList<Key> keys;
};

// Parents before children, as the fixture fills them; team.lead_id is set once the members exist.
const QList<Table> TABLES{
    {QStringLiteral("region"), {QStringLiteral("id")}, {}},
    {QStringLiteral("country"),
     {QStringLiteral("id")},
     {{{QStringLiteral("region_id")}, QStringLiteral("region"), {QStringLiteral("id")}}}},
    {QStringLiteral("city"),
     {QStringLiteral("id")},
     {{{QStringLiteral("country_id")}, QStringLiteral("country"), {QStringLiteral("id")}}}},
    {QStringLiteral("shop"),
     {QStringLiteral("id")},
     {{{QStringLiteral("city_id")}, QStringLiteral("city"), {QStringLiteral("id")}}}},
    {QStringLiteral("employee"),
     {QStringLiteral("id")},
     {{{QStringLiteral("manager_id")}, QStringLiteral("employee"), {QStringLiteral("id")}},
      {{QStringLiteral("shop_id")}, QStringLiteral("shop"), {QStringLiteral("id")}}}},
    {QStringLiteral("team"),
     {QStringLiteral("id")},
     {{{QStringLiteral("lead_id")}, QStringLiteral("member"), {QStringLiteral("id")}}}},
    {QStringLiteral("member"),
     {QStringLiteral("id")},
     {{{QStringLiteral("team_id")}, QStringLiteral("team"), {QStringLiteral("id")}}}},
    {QStringLiteral("orders"),
     {QStringLiteral("shop_id"), QStringLiteral("order_no")},
     {{{QStringLiteral("shop_id")}, QStringLiteral("shop"), {QStringLiteral("id")}}}},
    {QStringLiteral("order_line"),
     {QStringLiteral("id")},
     {{{QStringLiteral("shop_id"), QStringLiteral("order_no")},
       QStringLiteral("orders"),
       {QStringLiteral("shop_id"), QStringLiteral("order_no")}}}},
};

// One source row: its key, its year and the values of each foreign key (empty when one column is NULL).
struct Row {
    // The primary key as text from keyText(), for example "7" or, for orders, "7|2".
    QString key;
    int year = 0;
    // Parallel to the table's keys. A null string marks a reference that demands no parent.
    QStringList references;
};

// Stands in for a person answering error prompts: it lets the run go on and counts the questions,
// so a test can insist that none came up.
struct NoAnswers : ErrorResolutionHandler {
    int asked = 0;
    ErrorResolution resolveError(const FailedObjectEntry &) override {
        ++asked;
        return ErrorResolution::IGNORE;
    }
};

class FollowKeysTest : public test::EngineSchemaFixture<::testing::TestWithParam<DatabaseType>> {
protected:
    void SetUp() override {
        start(GetParam(), QStringLiteral("follow"));
        // A skip inside start() returns only from start(), so SetUp has to stop by itself before
        // it uses a server that is not there.
        if (IsSkipped())
            return;
        const QString s = m_source;
        const QString text = isPg() ? QStringLiteral("text") : QStringLiteral("varchar(40)");
        exec(QStringLiteral("CREATE TABLE %1.region (id int PRIMARY KEY, name %2, yr int)").arg(s, text));
        exec(QStringLiteral("CREATE TABLE %1.country (id int PRIMARY KEY, region_id int NOT NULL, yr int, "
                            "CONSTRAINT country_region FOREIGN KEY (region_id) REFERENCES %1.region (id))")
                 .arg(s));
        exec(QStringLiteral("CREATE TABLE %1.city (id int PRIMARY KEY, country_id int NOT NULL, yr int, "
                            "CONSTRAINT city_country FOREIGN KEY (country_id) REFERENCES %1.country (id))")
                 .arg(s));
        exec(QStringLiteral("CREATE TABLE %1.shop (id int PRIMARY KEY, city_id int NOT NULL, yr int, "
                            "CONSTRAINT shop_city FOREIGN KEY (city_id) REFERENCES %1.city (id))")
                 .arg(s));
        exec(QStringLiteral("CREATE TABLE %1.employee (id int PRIMARY KEY, manager_id int NULL, shop_id int NULL, "
                            "yr int, CONSTRAINT employee_manager FOREIGN KEY (manager_id) REFERENCES %1.employee (id), "
                            "CONSTRAINT employee_shop FOREIGN KEY (shop_id) REFERENCES %1.shop (id))")
                 .arg(s));
        // Created without its key to member, since the two tables reference each other; the key
        // follows by ALTER TABLE once member exists.
        exec(QStringLiteral("CREATE TABLE %1.team (id int PRIMARY KEY, lead_id int NULL, yr int)").arg(s));
        exec(QStringLiteral("CREATE TABLE %1.member (id int PRIMARY KEY, team_id int NOT NULL, yr int, "
                            "CONSTRAINT member_team FOREIGN KEY (team_id) REFERENCES %1.team (id))")
                 .arg(s));
        exec(QStringLiteral("ALTER TABLE %1.team ADD CONSTRAINT team_lead FOREIGN KEY (lead_id) REFERENCES "
                            "%1.member (id)")
                 .arg(s));
        exec(QStringLiteral("CREATE TABLE %1.orders (shop_id int NOT NULL, order_no int NOT NULL, yr int, "
                            "PRIMARY KEY (shop_id, order_no), CONSTRAINT orders_shop FOREIGN KEY (shop_id) "
                            "REFERENCES %1.shop (id))")
                 .arg(s));
        exec(QStringLiteral("CREATE TABLE %1.order_line (id int PRIMARY KEY, shop_id int NULL, order_no int NULL, "
                            "yr int, CONSTRAINT line_order FOREIGN KEY (shop_id, order_no) REFERENCES "
                            "%1.orders (shop_id, order_no))")
                 .arg(s));

        // The year decides the rule; it varies along every key, so each choice gives other rows.
        auto year = [](int i, int salt) { return (i * 7 + salt) % 3 == 0 ? 2025 : 2026; };
        // Country 5 is of 2026 but lies in region 5 % 4 + 1 = 2, which is of 2025 as (2 * 7 + 1) %
        // 3 = 0. Off leaves country 5 an orphan, children drops it, then city 4 in it and shop 3
        // in that city, and both brings region 2 in.
        for (int i = 1; i <= 4; ++i)
            insert(QStringLiteral("region (id, name, yr) VALUES (%1, 'r%1', %2)").arg(i).arg(year(i, 1)));
        for (int i = 1; i <= 8; ++i)
            insert(QStringLiteral("country VALUES (%1, %2, %3)").arg(i).arg(i % 4 + 1).arg(year(i, 2)));
        for (int i = 1; i <= 16; ++i)
            insert(QStringLiteral("city VALUES (%1, %2, %3)").arg(i).arg(i % 8 + 1).arg(year(i, 0)));
        for (int i = 1; i <= 24; ++i)
            insert(QStringLiteral("shop VALUES (%1, %2, %3)").arg(i).arg(i % 16 + 1).arg(year(i, 1)));
        for (int i = 1; i <= 30; ++i) {
            // Every fifth employee has no shop, so a NULL key must neither drop a row nor pull one
            // in.
            const QString shop = i % 5 == 0 ? QStringLiteral("NULL") : QString::number(i % 24 + 1);
            insert(QStringLiteral("employee VALUES (%1, NULL, %2, %3)").arg(i).arg(shop).arg(year(i, 1)));
        }
        // A tree of managers, and a loop: 1 and 3 (both of 2026) manage each other.
        exec(QStringLiteral("UPDATE %1.employee SET manager_id = id / 2 WHERE id > 1").arg(s));
        // The loop makes a walk up the managers endless unless it remembers what it has seen.
        // Employee 1 works in shop 2, a shop of 2025, so children drops 1 and then 3, although the
        // two vouch for each other.
        exec(QStringLiteral("UPDATE %1.employee SET manager_id = 3 WHERE id = 1").arg(s));
        exec(QStringLiteral("UPDATE %1.employee SET manager_id = 1 WHERE id = 3").arg(s));
        for (int i = 1; i <= 6; ++i)
            insert(QStringLiteral("team VALUES (%1, NULL, %2)").arg(i).arg(year(i, 0)));
        // Team 5 is led by member 10, who is in team 10 % 6 + 1 = 5. Both are of 2026, so children
        // must keep this pair even though each depends on the other.
        for (int i = 1; i <= 12; ++i)
            insert(QStringLiteral("member VALUES (%1, %2, %3)").arg(i).arg(i % 6 + 1).arg(year(i, 1)));
        // Leads of other teams too, so the cycle crosses rows: team t is led by member 2t (of team 2t % 6 + 1).
        exec(QStringLiteral("UPDATE %1.team SET lead_id = id * 2 WHERE id <= 5").arg(s));
        for (int shop = 1; shop <= 24; ++shop)
            for (int no = 1; no <= 2; ++no)
                insert(QStringLiteral("orders VALUES (%1, %2, %3)").arg(shop).arg(no).arg(year(shop + no, 2)));
        for (int i = 1; i <= 60; ++i) {
            const QString order =
                i % 11 == 0 ? QStringLiteral("NULL, NULL") : QStringLiteral("%1, %2").arg(i % 24 + 1).arg(i % 2 + 1);
            insert(QStringLiteral("order_line VALUES (%1, %2, %3)").arg(i).arg(order).arg(year(i, 0)));
        }
    }

    void insert(const QString &into) { exec(QStringLiteral("INSERT INTO %1.").arg(m_source) + into); }

    // First column of each result row as text, and an empty list for no rows; callers with a COUNT
    // take value(0).
    QStringList column(const QString &sql) {
        auto rs = m_admin->createStatement()->executeQuery(sql);
        QStringList out;
        while (rs->next())
            out << rs->getString(1);
        return out;
    }

    // The bar keeps two-column keys apart: (1, 12) gives "1|12" and (11, 2) gives "11|2", which
    // would both be "112" without it. PostgreSQL gets the || operator because its CONCAT skips
    // NULLs instead of returning NULL.
    QString keyText(const QStringList &columns, const QString &alias = QString()) const {
        QStringList parts;
        for (const QString &c : columns)
            parts << (alias.isEmpty() ? c : alias + QLatin1Char('.') + c);
        // NULL when one column is NULL, on both servers.
        return isPg() ? parts.join(QStringLiteral(" || '|' || "))
                      : QStringLiteral("CONCAT(%1)").arg(parts.join(QStringLiteral(", '|', ")));
    }

    // The source's rows, read with plain SELECTs.
    QHash<QString, QList<Row>> sourceRows() {
        QHash<QString, QList<Row>> rows;
        for (const Table &table : TABLES) {
            // Fixes the result layout that the loop below relies on: column 1 is the key, 2 the
            // year, and the foreign keys follow from 3 in the order of table.keys.
            QStringList select{keyText(table.primaryKey), QStringLiteral("yr")};
            for (const Key &key : table.keys)
                select << keyText(key.columns);
            auto rs = m_admin->createStatement()->executeQuery(
                QStringLiteral("SELECT %1 FROM %2.%3").arg(select.join(QStringLiteral(", ")), m_source, table.name));
            while (rs->next()) {
                Row row{rs->getString(1), rs->getInt(2), {}};
                for (int k = 0; k < table.keys.size(); ++k) {
                    const QString value = rs->getString(3 + k);
                    // wasNull() speaks of the last value read, so it must follow getString()
                    // directly. The null string stored here is what reference() tests with
                    // isNull().
                    row.references << (rs->wasNull() ? QString() : value);
                }
                rows[table.name] << row;
            }
        }
        return rows;
    }

    // What each choice must copy, worked out row by row to the fixed point.
    QHash<QString, QSet<QString>> reference(FollowKeysMode mode) {
        // Worked out in memory from the stored rows, without the engine's own filter, so that an
        // error in the engine's SQL cannot repeat itself in the expected result.
        const QHash<QString, QList<Row>> rows = sourceRows();
        QHash<QString, QSet<QString>> kept;
        for (const Table &table : TABLES)
            for (const Row &row : rows[table.name])
                if (row.year == 2026)
                    kept[table.name].insert(row.key);
        if (mode == FollowKeysMode::OFF)
            return kept;
        // Repeats full passes until one changes nothing. Children only removes rows and both only
        // adds them, so with finite tables the loop ends. Starting from every matching row and
        // removing is what keeps mutually dependent rows such as team 5 and member 10; building up
        // from rows without parents would lose them.
        for (bool changed = true; changed;) {
            changed = false;
            for (const Table &table : TABLES) {
                for (const Row &row : rows[table.name]) {
                    if (!kept[table.name].contains(row.key))
                        continue;
                    for (int k = 0; k < table.keys.size(); ++k) {
                        const QString &parent = row.references[k];
                        // A NULL key asks for nothing, and a parent already kept needs no action.
                        if (parent.isNull() || kept[table.keys[k].parent].contains(parent))
                            continue;
                        if (mode == FollowKeysMode::BOTH) {
                            kept[table.keys[k].parent].insert(parent);
                        } else {
                            kept[table.name].remove(row.key);
                        }
                        changed = true;
                        // For children the row is gone, so its other keys no longer matter. For
                        // both, a second missing parent is found in the next pass, which the
                        // changed flag guarantees.
                        break;
                    }
                }
            }
        }
        return kept;
    }

    std::shared_ptr<FilterRuleProfile> rules(FollowKeysMode mode) const {
        auto profile = std::make_shared<FilterRuleProfile>();
        // The rule names the column in capitals while the tables have yr, so the match has to
        // ignore case on both servers. The fixture gives each table this column, so the rule
        // applies to all of them.
        profile->addCondition(
            RuleCondition(QStringLiteral("YR"), RuleCondition::Operator::EQUALS, QStringLiteral("2026"), 1));
        profile->setFollowKeys(mode);
        return profile;
    }

    QList<TableMetadata> sourceTables() {
        auto source = open(config(m_source));
        return SchemaExtractor::extractTables(*source, config(m_source));
    }

    // Runs a whole copy and hands the engine back for its list of failed objects. Recreating the
    // target tables lets the modes follow one another in a test without rows left from the
    // previous one.
    std::shared_ptr<CopyEngine> copy(FollowKeysMode mode) {
        CopyTaskConfig task;
        task.setSourceConfig(config(m_source));
        task.setTargetConfig(config(m_target));
        task.setConflictMode(ConflictMode::DROP_AND_RECREATE);
        task.setCopyViews(false);
        task.setCopySequences(false);
        task.setCopyTriggers(false);
        task.setCopyProcedures(false);
        task.setRuleProfile(rules(mode));
        task.setOriginProfileFile(m_folder.filePath(QStringLiteral("origin.quorel")));
        task.setSelectedTables(sourceTables());
        // Cleared for each run, as the fixture object serves several modes in turn.
        m_orphanWarnings.clear();
        auto engine = CopyEngineFactory::createEngine(
            &task,
            [this](const CopyProgressEvent &e) {
                // Recognises the warning by its wording. If that text changes, the off case fails
                // because it expects a warning, so the check for none in the other modes cannot
                // quietly lose its meaning.
                if (e.getMessage().contains(QStringLiteral("orphan row(s)")))
                    m_orphanWarnings << e.getMessage();
            },
            m_answers, CopyRunServices::standard());
        engine->run();
        return engine;
    }

    // Child rows of the target whose key points at no row of the target.
    qint64 orphans(const Table &table, const Key &key) {
        // Joins the columns pairwise, for order_line "p.shop_id = c.shop_id AND p.order_no =
        // c.order_no". A child with a NULL in any key column is left out, as a foreign key does
        // not check such a row either.
        QStringList match, notNull;
        for (int i = 0; i < key.columns.size(); ++i) {
            match << QStringLiteral("p.%1 = c.%2").arg(key.parentColumns[i], key.columns[i]);
            notNull << QStringLiteral("c.%1 IS NOT NULL").arg(key.columns[i]);
        }
        return column(QStringLiteral("SELECT COUNT(*) FROM %1.%2 c WHERE %3 AND NOT EXISTS (SELECT 1 FROM %1.%4 p "
                                     "WHERE %5)")
                          .arg(m_target, table.name, notNull.join(QStringLiteral(" AND ")), key.parent,
                               match.join(QStringLiteral(" AND "))))
            .value(0)
            .toLongLong();
    }

    std::shared_ptr<NoAnswers> m_answers = std::make_shared<NoAnswers>();
    QStringList m_orphanWarnings;
};

TEST_P(FollowKeysTest, TargetRowsAreTheReferenceAndEveryKeyHolds) {
    for (const FollowKeysMode mode : {FollowKeysMode::OFF, FollowKeysMode::CHILDREN, FollowKeysMode::BOTH}) {
        SCOPED_TRACE(followKeysModeOption(mode).toStdString());
        m_answers->asked = 0;
        // Taken from the source alone, so it does not depend on what an earlier mode left in the
        // target.
        const QHash<QString, QSet<QString>> expected = reference(mode);
        const auto engine = copy(mode);
        // Failed objects are checked only when keys are followed; with off, rows without their
        // parent are part of the expected outcome.
        if (mode != FollowKeysMode::OFF) {
            for (const FailedObjectEntry &failure : engine->getFailedObjects())
                ADD_FAILURE() << failure.getObjectName().toStdString() << ": "
                              << failure.getErrorMessage().toStdString();
            EXPECT_EQ(m_answers->asked, 0);
            EXPECT_EQ(m_orphanWarnings, QStringList());
        } else {
            // The run's own check sees the orphans the rules alone leave.
            EXPECT_FALSE(m_orphanWarnings.isEmpty());
        }
        qint64 copied = 0;
        for (const Table &table : TABLES) {
            const QStringList target =
                column(QStringLiteral("SELECT %1 FROM %2.%3").arg(keyText(table.primaryKey), m_target, table.name));
            const QSet<QString> got(target.cbegin(), target.cend());
            // A set hides repeats, so a row copied twice would pass the comparison below; equal
            // sizes rule that out.
            EXPECT_EQ(target.size(), got.size()) << table.name.toStdString();
            EXPECT_EQ(got, expected.value(table.name)) << table.name.toStdString();
            copied += target.size();
            if (mode == FollowKeysMode::OFF)
                continue;
            for (const Key &key : table.keys)
                EXPECT_EQ(orphans(table, key), 0) << table.name.toStdString() << " -> " << key.parent.toStdString();
        }
        // The choices differ on this data: off leaves orphans, children drops rows, both adds them.
        if (mode == FollowKeysMode::CHILDREN) {
            // Guards the data itself: if children dropped nothing, the comparison with the
            // reference would not tell it from off.
            qint64 off = 0;
            for (const QSet<QString> &keys : reference(FollowKeysMode::OFF))
                off += keys.size();
            EXPECT_LT(copied, off);
        }
        if (mode != FollowKeysMode::OFF && isPg()) {
            // Nine is the number of keys in TABLES: two for employee and one each for country,
            // city, shop, team, member, orders and order_line. Adding a key there means changing
            // it here and in the MariaDB check. convalidated also demands that PostgreSQL has
            // checked the existing rows against the key.
            EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM pg_constraint WHERE contype = 'f' AND connamespace = "
                                            "'%1'::regnamespace AND convalidated")
                                 .arg(m_target))
                          .value(0),
                      QStringLiteral("9"));
        }
        if (mode != FollowKeysMode::OFF && !isPg()) {
            EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE "
                                            "CONSTRAINT_SCHEMA = '%1'")
                                 .arg(m_target))
                          .value(0),
                      QStringLiteral("9"));
        }
    }
}

TEST_P(FollowKeysTest, DryRunCountsAreTheRowsCopied) {
    for (const FollowKeysMode mode : {FollowKeysMode::CHILDREN, FollowKeysMode::BOTH}) {
        SCOPED_TRACE(followKeysModeOption(mode).toStdString());
        const QHash<QString, QSet<QString>> expected = reference(mode);
        // Counting comes before the copy and uses the same rules, so one prediction is held first
        // against the reference and then against the rows that arrive.
        const FilteredRowCounter counter(config(m_source), rules(mode));
        const QList<FilteredRowCounter::Count> counts = counter.countAll(sourceTables(), FilteredRowCounter::Hooks{});
        // Fatal, so that a table left out of the counts cannot slip through the loops below, which
        // visit just the tables that were counted.
        ASSERT_EQ(counts.size(), TABLES.size());
        for (const FilteredRowCounter::Count &count : counts) {
            EXPECT_TRUE(count.error.isEmpty()) << count.error.toStdString();
            EXPECT_EQ(count.rows, expected.value(count.table.getTableName()).size())
                << count.table.getTableName().toStdString();
        }
        copy(mode);
        for (const FilteredRowCounter::Count &count : counts) {
            EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM %1.%2").arg(m_target, count.table.getTableName()))
                          .value(0)
                          .toLongLong(),
                      count.rows)
                << count.table.getTableName().toStdString();
        }
    }
}

// A chain of 1,500 managers: the fixed point lies deeper than a server's default recursion limit (MariaDB
// cuts a recursive query at 1,000 iterations without an error). Its root is of 2025, so children keeps
// nobody; both keeps the whole chain above each 2026 row, here all of it.
TEST_P(FollowKeysTest, DeepSelfReferenceIsFollowedToItsEnd) {
    // An extra table outside TABLES, so reference() knows nothing of it and the expected counts
    // are given as numbers below.
    exec(QStringLiteral("CREATE TABLE %1.staff (id int PRIMARY KEY, manager_id int NULL, yr int, CONSTRAINT "
                        "staff_manager FOREIGN KEY (manager_id) REFERENCES %1.staff (id))")
             .arg(m_source));
    // The rows go in without managers in one statement and are chained afterwards, so no row
    // refers to one that is not stored yet.
    QStringList values;
    for (int i = 1; i <= 1500; ++i)
        values << QStringLiteral("(%1, NULL, %2)").arg(i).arg(i == 1 ? 2025 : 2026);
    exec(QStringLiteral("INSERT INTO %1.staff VALUES ").arg(m_source) + values.join(QLatin1Char(',')));
    exec(QStringLiteral("UPDATE %1.staff SET manager_id = id - 1 WHERE id > 1").arg(m_source));
    QList<TableMetadata> staff;
    for (const TableMetadata &t : sourceTables())
        if (t.getTableName() == QLatin1String("staff"))
            staff << t;
    ASSERT_EQ(staff.size(), 1);
    // Children loses row 2 because its manager 1 is of 2025, then row 3, and so on down to 1500,
    // which leaves 0. Both starts with 1,499 rows and adds row 1 for row 2, which makes 1500. A
    // walk cut off early would give another number.
    for (const auto &[mode, rows] : {std::pair{FollowKeysMode::CHILDREN, 0}, std::pair{FollowKeysMode::BOTH, 1500}}) {
        const FilteredRowCounter counter(config(m_source), rules(mode));
        const QList<FilteredRowCounter::Count> counts = counter.countAll(staff, FilteredRowCounter::Hooks{});
        ASSERT_EQ(counts.size(), 1);
        EXPECT_TRUE(counts[0].error.isEmpty()) << counts[0].error.toStdString();
        EXPECT_EQ(counts[0].rows, rows) << followKeysModeOption(mode).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, FollowKeysTest, ::testing::Values(DatabaseType::POSTGRESQL, DatabaseType::MYSQL),
                         [](const ::testing::TestParamInfo<DatabaseType> &info) {
                             // The MYSQL engine value stands for the MariaDB server here, and the
                             // test names say so.
                             return info.param == DatabaseType::POSTGRESQL ? std::string("PostgreSQL")
                                                                           : std::string("MariaDB");
                         });

} // namespace
