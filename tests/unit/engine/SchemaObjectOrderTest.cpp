#include "engine/SchemaObjectOrder.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using palvorenth::SchemaObjectOrder;

TEST(SchemaObjectOrder, EachObjectComesAfterWhatItNeedsOtherwiseInListOrder) {
    const QHash<QString, QStringList> needs{{"actor_list", {"film_list"}},
                                            {"film_list", {"group_concat(text)", "film"}},
                                            {"group_concat(text)", {"_group_concat(text, text)"}},
                                            {"a", {"b"}},
                                            {"b", {"a"}}};
    struct Case {
        QStringList names;
        QStringList expected;
    };
    for (const Case &c : std::vector<Case>{
             // A view over a view; the table it also needs is not in the list.
             {{"actor_list", "film_list", "other"}, {"film_list", "actor_list", "other"}},
             // An aggregate after its support function.
             {{"group_concat(text)", "_group_concat(text, text)"}, {"_group_concat(text, text)", "group_concat(text)"}},
             // A cycle is broken where the list enters it; a name listed twice comes once.
             {{"b", "a", "b"}, {"a", "b"}},
             {{}, {}}}) {
        EXPECT_EQ(SchemaObjectOrder::order(c.names, needs), c.expected) << c.names.join(',').toStdString();
    }
    // What an object needs through others, among the failed ones.
    EXPECT_EQ(SchemaObjectOrder::neededAmong("actor_list", needs, {"group_concat(text)", "x"}),
              QStringList{"group_concat(text)"});
    EXPECT_TRUE(SchemaObjectOrder::neededAmong("a", needs, {"a"}).isEmpty());
}
