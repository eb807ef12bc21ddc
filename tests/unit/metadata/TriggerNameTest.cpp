/*
 * Checks that TriggerName turns a table and trigger name into one text and back without loss, and
 * that resolve expands requested names against a list of existing triggers.
 */
#include "metadata/TriggerName.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using palvorenth::TriggerName;

TEST(TriggerName, TextAndParseGiveBackTheSameParts) {
    // A part is quoted only when it holds a dot or a quote, and inner quotes are doubled: a"b.c
    // becomes "a""b.c". Blanks need no quotes, and an empty table leaves the bare name.
    for (const auto &[table, name, text] :
         std::vector<std::tuple<QString, QString, QString>>{{"film", "last_updated", "film.last_updated"},
                                                            {"", "last_updated", "last_updated"},
                                                            {"my.table", "trg", "\"my.table\".trg"},
                                                            {"t", "a\"b.c", "t.\"a\"\"b.c\""},
                                                            {"Film Stock", "On Update", "Film Stock.On Update"}}) {
        const TriggerName trigger(table, name);
        EXPECT_EQ(trigger.text(), text);
        EXPECT_EQ(TriggerName::parse(text), trigger) << text.toStdString();
    }
    // Texts not in the two-part form are one name.
    EXPECT_EQ(TriggerName::parse("a.b.c"), TriggerName("", "a.b.c"));
    EXPECT_EQ(TriggerName::parse(".x"), TriggerName("", ".x"));
    EXPECT_EQ(TriggerName::parse("\"open"), TriggerName("", "\"open"));
}

TEST(TriggerName, ABareNameStandsForEveryTriggerOfThatNameEachOnce) {
    const QStringList listed{"actor.last_updated", "film.last_updated", "rental.rental_check", "t.\"a.b\""};
    // The bare last_updated already brings in film.last_updated, so naming that one as well
    // doesn't list it twice.
    EXPECT_EQ(TriggerName::resolve({"last_updated", "film.last_updated", "rental.rental_check"}, listed),
              (QStringList{"actor.last_updated", "film.last_updated", "rental.rental_check"}));
    // An old bare name that holds a dot, and a name nothing lists, which the run then reports.
    EXPECT_EQ(TriggerName::resolve({"a.b", "gone"}, listed), (QStringList{"t.\"a.b\"", "gone"}));
    // A name with a table never falls back to the same trigger on another table; it is returned as
    // asked.
    EXPECT_EQ(TriggerName::resolve({"film.rental_check"}, listed), QStringList{"film.rental_check"});
}
