/*
 * Checks the court case schema on each listed database type against the row counts that the
 * fixture class publishes as constants. One test body serves both servers: it creates the fixture
 * or skips with the reason given, counts rows in the source schema, then inserts a receipt to see
 * the trigger work and calls a function of the schema.
 */
#include "support/db/CaseSchemaFixture.h"

#include <gtest/gtest.h>

using palvorenth::DatabaseType;
using palvorenth::test::CaseSchemaFixture;

// The wizard's tests count on these figures; a fixture that drifted would make them pass or fail for the
// wrong reason.
class CaseSchemaFixtureTest : public ::testing::TestWithParam<DatabaseType::Value> {};

TEST_P(CaseSchemaFixtureTest, HoldsTheAdvertisedRowsAndObjects) {
    QString why;
    auto fixture = CaseSchemaFixture::create(GetParam(), &why);
    if (!fixture)
        GTEST_SKIP() << why.toStdString();
    const QString s = fixture->sourceSchema();
    EXPECT_EQ(fixture->count(QStringLiteral("SELECT COUNT(*) FROM %1.court_case").arg(s)), CaseSchemaFixture::caseRows);
    EXPECT_EQ(fixture->count(QStringLiteral("SELECT COUNT(*) FROM %1.court_case WHERE case_no LIKE '%/2026%'").arg(s)),
              CaseSchemaFixture::caseRows2026);
    // Has to be counted before the insert below: R99/2026 matches this pattern too and would raise
    // the result by one.
    EXPECT_EQ(
        fixture->count(QStringLiteral("SELECT COUNT(*) FROM %1.case_receipt WHERE recv_no LIKE '%/2026%'").arg(s)),
        CaseSchemaFixture::receiptRows2026);
    EXPECT_EQ(fixture->count(QStringLiteral("SELECT COUNT(*) FROM %1.receipt_item").arg(s)),
              CaseSchemaFixture::itemRows);
    EXPECT_EQ(fixture->count(QStringLiteral("SELECT COUNT(*) FROM %1.open_cases").arg(s)), 6);
    // The trigger fires: a receipt without an amount gets 0.
    fixture->exec(
        QStringLiteral("INSERT INTO %1.case_receipt (id, recv_no, case_no) VALUES (99, 'R99/2026', 'C2/2026')").arg(s));
    // Here count() carries a column value, the amount, and not a number of rows.
    EXPECT_EQ(fixture->count(QStringLiteral("SELECT amount FROM %1.case_receipt WHERE id = 99").arg(s)), 0);
    EXPECT_EQ(fixture->count(QStringLiteral("SELECT %1.receipt_total('R2/2026')").arg(s)), 1 + 13);
}

INSTANTIATE_TEST_SUITE_P(Servers, CaseSchemaFixtureTest,
                         ::testing::Values(DatabaseType::POSTGRESQL, DatabaseType::MYSQL), [](const auto &info) {
                             // Every type but PostgreSQL is named mariadb, so a third one would
                             // need its own branch: GoogleTest rejects duplicate parameter names.
                             return info.param == DatabaseType::POSTGRESQL ? std::string("postgres")
                                                                           : std::string("mariadb");
                         });
