// The verification's section of the HTML report: texts from the databases (names, keys, messages) are
// escaped, and the section lands before the report's footer.
#include "engine/verify/VerificationHtmlSection.h"

#include <gtest/gtest.h>

using namespace palvorenth;

// Markup characters are planted in a table name, a key value, an error message and a view name,
// and all of them are rendered into one section. The test looks for the raw forms, which must be
// gone, and for the escaped ones, which must be present. The section is then inserted into a
// minimal report to check its position.
TEST(VerificationHtmlSectionTest, DatabaseTextsAreEscapedAndTheSectionGoesBeforeTheFooter) {
    TableVerification table;
    table.tableName = QStringLiteral("notes<i>");
    table.outcome = TableVerification::Outcome::DIFFERS;
    table.keyColumns = {QStringLiteral("code")};
    table.missing = 1;
    // The outer list holds keys and the inner one the column values of a key, hence the double
    // braces.
    table.missingKeys = {{QStringLiteral("<script>alert(1)</script>")}};
    TableVerification failed;
    failed.tableName = QStringLiteral("t");
    failed.outcome = TableVerification::Outcome::ERROR;
    failed.errorSide = QStringLiteral("target");
    failed.error = QStringLiteral("relation \"t\" & <none>");
    ObjectVerification view{QStringLiteral("VIEW"), QStringLiteral("v<1>"), ObjectVerification::Outcome::MISSING, {}};

    const QString section = VerificationHtmlSection::render({table, failed}, {view});
    EXPECT_FALSE(section.contains(QStringLiteral("<script>")));
    EXPECT_FALSE(section.contains(QStringLiteral("notes<i>")));
    // Needed beside the negative checks, which would also pass if the text were dropped
    // altogether.
    EXPECT_TRUE(section.contains(QStringLiteral("&lt;script&gt;"))) << section.toStdString();
    EXPECT_TRUE(section.contains(QStringLiteral("<strong>Missing</strong> (1)"))) << section.toStdString();
    EXPECT_TRUE(section.contains(QStringLiteral("&amp; &lt;none&gt;"))) << section.toStdString();
    EXPECT_TRUE(section.contains(QStringLiteral("v&lt;1&gt;"))) << section.toStdString();

    const QString report = QStringLiteral("<html><body><h1>Report</h1><footer>end</footer></body></html>");
    const QString joined = VerificationHtmlSection::insertInto(report, section);
    // The two comparisons belong together: indexOf gives -1 for a missing heading, which would
    // satisfy this one but not the next.
    EXPECT_LT(joined.indexOf(QStringLiteral("<h2>Verification</h2>")), joined.indexOf(QStringLiteral("<footer>")));
    EXPECT_GT(joined.indexOf(QStringLiteral("<h2>Verification</h2>")), joined.indexOf(QStringLiteral("<h1>")));
}
