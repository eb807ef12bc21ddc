#pragma once

#include <QString>

namespace palvorenth {

// Tells whether a piece of SQL made from rule text is one expression that can stand as a WHERE condition:
// quotes (single, double, backticks, square brackets) closed, parentheses balanced and never closed before
// they open, and outside literals no statement separator (;), no comment start (-- and /*, and # where the
// engine reads it as a comment) and no dollar quote. Literals are read as the engine reads them:
//   STANDARD    a doubled quote stands for itself, a backslash is a character (Oracle, SQL Server)
//   POSTGRESQL  the same, except E'...' strings, where a backslash escapes the next character
//   MYSQL       both with and without backslash escapes (the server's NO_BACKSLASH_ESCAPES mode decides),
//               and the text must pass both readings, so no server can see a literal end where this
//               check did not; # starts a comment
class SqlExpressionCheck {
public:
    enum class Flavour { STANDARD, POSTGRESQL, MYSQL };

    SqlExpressionCheck() = delete;

    // Empty when the text is one expression; otherwise what is wrong, for a message ("a statement
    // separator (;) outside a literal").
    static QString problemIn(const QString &sql, Flavour flavour);
};

} // namespace palvorenth
