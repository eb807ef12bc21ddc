#include "cli/ShownName.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using palvorenth::cli::ShownName;

namespace {

// Names that differ only in blanks at their ends must look different in a listing.
TEST(ShownName, QuotesOnlyNamesWithABlankAtEitherEnd) {
    const struct {
        const char *name;
        const char *shown;
    } cases[] = {
        {"lead", "lead"},
        {" lead", "\" lead\""},
        {"lead ", "\"lead \""},
        {"order lines", "order lines"},
        {" a\"b", "\" a\"\"b\""},
        {"\tx", "\"\tx\""},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ShownName::of(QString::fromUtf8(c.name)), QString::fromUtf8(c.shown)) << c.name;
    }
}

} // namespace
