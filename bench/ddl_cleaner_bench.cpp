// DDL cleaners on hostile text: the inputs that once made a cleaner's work grow with the square of the text
// (nested and unclosed STORAGE clauses, a long run of blanks before a keyword, a wall of opening
// parentheses), at sizes that double, through every cleaner operation of every engine. Prints the seconds
// of each input and size: the times should about double with the size, and the largest stay well under a
// second per megabyte.
//
//   ddl_cleaner_bench [largest size in characters, default 4000000]
#include "database/common/cleaner/DdlCleaner.h"
#include "model/DatabaseType.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

using namespace palvorenth;

namespace {

QString nestedStorage(qsizetype size) {
    QString text;
    while (text.size() < size) {
        text += QStringLiteral("STORAGE (INITIAL (1 (2 (3 (4 ");
        text += QStringLiteral("STORAGE (A (B (C) D) E) ");
    }
    return text;
}

// Every operation of every engine's cleaner once over the text; returns the seconds taken.
double cleanEverywhere(const QString &input) {
    QElapsedTimer timer;
    timer.start();
    for (const DatabaseType type : DatabaseType::values()) {
        const DatabaseDdlCleaner &cleaner = DdlCleaner::getCleaner(type);
        cleaner.cleanDdl(input);
        cleaner.cleanForExecution(input, "SEQUENCE");
        cleaner.cleanForExecution(input, "TRIGGER");
        cleaner.adaptSchema(input, "A", "B");
        cleaner.ensureReplaceOrAlter(input, "VIEW");
        cleaner.applyVarcharSemantics(input, VarcharSemantics::CHAR);
        cleaner.stripStorageClauses(input);
        cleaner.stripDoubleQuotes(input);
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv) {
    const qsizetype largest = argc > 1 ? std::atoll(argv[1]) : 4'000'000;
    const std::vector<std::pair<const char *, std::function<QString(qsizetype)>>> inputs = {
        {"nested STORAGE clauses", nestedStorage},
        {"blanks before a keyword",
         [](qsizetype n) { return QStringLiteral("CREATE SEQUENCE S") + QString(n, ' ') + QStringLiteral("x"); }},
        {"blanks before a slash",
         [](qsizetype n) { return QStringLiteral("SELECT 1") + QString(n, ' ') + QStringLiteral("ALTERx /"); }},
        {"opening parentheses", [](qsizetype n) { return QString(n, '(') + QString(10, ')'); }},
    };
    std::printf("%-26s %12s %10s\n", "input", "characters", "seconds");
    double total = 0;
    for (const auto &[name, make] : inputs) {
        for (qsizetype size = largest / 8; size <= largest; size *= 2) {
            const double seconds = cleanEverywhere(make(size));
            total += seconds;
            std::printf("%-26s %12lld %10.3f\n", name, static_cast<long long>(size), seconds);
        }
    }
    std::printf("total %.3f s\n", total);
    return 0;
}
