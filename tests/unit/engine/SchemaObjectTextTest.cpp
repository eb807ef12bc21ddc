// The text rewrites of the object phases: materialised views for targets without them, the trigger replace
// form for servers with and without it, the disabled-trigger mark, and which fetched definitions count.
#include "engine/SchemaObjectCopier.h"

#include <gtest/gtest.h>

using palvorenth::SchemaObjectCopier;

TEST(SchemaObjectTextTest, MaterialisedViewBecomesAReplaceablePlainViewWithoutDataClauses) {
    // Case, double spaces and line breaks between the keywords don't matter. Only the data clause
    // is cut, so the space before it stays and the expected text ends in a blank.
    EXPECT_EQ(SchemaObjectCopier::asPlainView("create  materialized\n view s.mv AS SELECT 1 WITH NO DATA"),
              "CREATE OR REPLACE VIEW s.mv AS SELECT 1 ");
    // The column withdata survives because the clause needs white space between its words. The
    // semicolon behind the clause stays too, which leaves " ;".
    EXPECT_EQ(SchemaObjectCopier::asPlainView("CREATE MATERIALIZED VIEW s.mv AS SELECT withdata FROM t with  data;"),
              "CREATE OR REPLACE VIEW s.mv AS SELECT withdata FROM t ;");
}

TEST(SchemaObjectTextTest, TriggerReplaceFormComesAndGoesOnlyAtTheStatementStart) {
    EXPECT_EQ(SchemaObjectCopier::replaceableTrigger("CREATE TRIGGER t BEFORE INSERT ON s.x"),
              "CREATE OR REPLACE TRIGGER t BEFORE INSERT ON s.x");
    // PostgreSQL has no OR REPLACE for constraint triggers, so this form must come back unchanged.
    EXPECT_EQ(SchemaObjectCopier::replaceableTrigger("CREATE CONSTRAINT TRIGGER t AFTER INSERT ON s.x"),
              "CREATE CONSTRAINT TRIGGER t AFTER INSERT ON s.x");
    // Only the leading words are rewritten; the same words in the trailing SQL comment stay.
    EXPECT_EQ(SchemaObjectCopier::withoutReplaceTrigger("create or\n replace trigger t -- CREATE OR REPLACE TRIGGER"),
              "CREATE TRIGGER t -- CREATE OR REPLACE TRIGGER");
    EXPECT_EQ(SchemaObjectCopier::withoutReplaceTrigger("CREATE TRIGGER t"), "CREATE TRIGGER t");
}

TEST(SchemaObjectTextTest, DisabledMarkNeedsAlterTriggerBeforeDisable) {
    EXPECT_TRUE(SchemaObjectCopier::saysDisabled("CREATE TRIGGER t ...;\nalter trigger s.t\n disable;"));
    // A DISABLE ahead of ALTER TRIGGER is not the mark, and the ALTER TRIGGER that follows
    // enables.
    EXPECT_FALSE(SchemaObjectCopier::saysDisabled("CREATE TRIGGER t ... DISABLE; ALTER TRIGGER t ENABLE"));
    // The longer words TRIGGERS and DISABLED must not pass for the mark.
    EXPECT_FALSE(SchemaObjectCopier::saysDisabled("CREATE TRIGGER t ... ALTER TRIGGERS DISABLED"));
}

TEST(SchemaObjectTextTest, OnlyPresentNonBlankDefinitionsWithoutPlaceholderAreUsable) {
    EXPECT_FALSE(SchemaObjectCopier::isUsable(QString()));
    EXPECT_FALSE(SchemaObjectCopier::isUsable("  \n"));
    // Non-blank text can still be unusable: this placeholder stands where a definition should be.
    EXPECT_FALSE(SchemaObjectCopier::isUsable("-- DDL not extracted for VIEW v"));
    EXPECT_TRUE(SchemaObjectCopier::isUsable("CREATE VIEW v AS SELECT 1"));
}
