/*
 * Renders the results of a comparison as console lines, as JSON and as an exit code. The tables
 * and objects are filled in beforehand and only read here. allEqual is the one verdict that both
 * the exit code and the JSON outcome rest on, while lines and toJson each walk the lists and count
 * for themselves. Differences carry a total count and a list of keys; the console shows the first
 * few keys of that list, the JSON the list as held.
 */
#include "cli/VerifyReport.h"

#include "cli/ExitCode.h"

#include <QJsonArray>
#include <QLocale>
#include <algorithm>

namespace palvorenth::cli {

namespace {

using Outcome = TableVerification::Outcome;

// A key of one column is shown bare, as 7; one of several columns in brackets, as (7, 2).
QString keyText(const QStringList &key) {
    return key.size() == 1 ? key.first() : QLatin1Char('(') + key.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// count is the full number of differing rows and may be larger than the list of keys. With 3 keys
// shown and a count of 10 the text ends in "(+7 more)"; a count of 0 gives an empty string, which
// the caller leaves out.
QString keyList(const QString &kind, const QList<QStringList> &keys, qint64 count) {
    if (count == 0)
        return QString();
    QStringList shown;
    for (const QStringList &key : keys.mid(0, VerifyReport::KEYS_PER_LINE))
        shown.append(keyText(key));
    QString text = kind + QStringLiteral(": ") + shown.join(QStringLiteral(", "));
    if (count > shown.size())
        text += QStringLiteral(" (+%1 more)").arg(count - shown.size());
    return text;
}

// Each key stays an array of its own, so a value that holds a comma cannot be mistaken for two
// columns.
QJsonArray keysJson(const QList<QStringList> &keys) {
    QJsonArray array;
    for (const QStringList &key : keys)
        array.append(QJsonArray::fromStringList(key));
    return array;
}

} // namespace

// Errors and cancelled tables count as not equal. Two empty lists count as equal, because all_of
// is true for an empty range.
bool VerifyReport::allEqual() const {
    return std::all_of(tables.begin(), tables.end(),
                       [](const TableVerification &t) { return t.outcome == Outcome::EQUAL; }) &&
           std::all_of(objects.begin(), objects.end(),
                       [](const ObjectVerification &o) { return o.outcome == ObjectVerification::Outcome::EQUAL; });
}

QString VerifyReport::line(const ObjectVerification &o) {
    QString status;
    switch (o.outcome) {
    case ObjectVerification::Outcome::EQUAL:
        status = QStringLiteral("equal");
        break;
    case ObjectVerification::Outcome::MISSING:
        status = QStringLiteral("missing on the target");
        break;
    case ObjectVerification::Outcome::DIFFERS:
        status = QStringLiteral("definition differs");
        break;
    case ObjectVerification::Outcome::ERROR:
        status = QStringLiteral("error: ") + o.error;
        break;
    }
    // An object without a name stands for its whole kind: VIEW becomes "views", while a VIEW named
    // v1 becomes "view v1".
    const QString what =
        o.name.isEmpty() ? o.kind.toLower() + QStringLiteral("s") : o.kind.toLower() + QLatin1Char(' ') + o.name;
    // Padding counts characters, not display columns, and a longer text is not cut, so its status
    // simply starts further right.
    return QStringLiteral("%1 %2").arg(what.leftJustified(32), status);
}

// A table that failed or was cancelled gives the same code as one that differs; the lines and the
// JSON tell them apart.
int VerifyReport::exitCode() const {
    return allEqual() ? EXIT_OK : EXIT_RUN_FAILURES;
}

QString VerifyReport::line(const TableVerification &t) {
    const QLocale locale;
    QString status;
    switch (t.outcome) {
    case Outcome::EQUAL:
        status = QStringLiteral("equal (%1 rows)").arg(locale.toString(t.sourceRows));
        break;
    case Outcome::DIFFERS:
        // Only a keyed comparison can say which rows differ. Without a key there are just the two
        // totals, and they can be the same number when it is the checksum that differs.
        if (t.isKeyed()) {
            status = QStringLiteral("differs: %1 missing, %2 extra, %3 different")
                         .arg(locale.toString(t.missing), locale.toString(t.extra), locale.toString(t.different));
            QStringList lists;
            // Kinds with a count of 0 come back empty and are dropped. With 2 missing, 0 extra and
            // 1 different the line reads "differs: 2 missing, 0 extra, 1 different; missing: 4, 9;
            // different: 7".
            for (const QString &part : {keyList(QStringLiteral("missing"), t.missingKeys, t.missing),
                                        keyList(QStringLiteral("extra"), t.extraKeys, t.extra),
                                        keyList(QStringLiteral("different"), t.differentKeys, t.different)}) {
                if (!part.isEmpty())
                    lists.append(part);
            }
            if (!lists.isEmpty())
                status += QStringLiteral("; ") + lists.join(QStringLiteral("; "));
        } else {
            status = QStringLiteral("differs: %1 rows on the source, %2 on the target")
                         .arg(locale.toString(t.sourceRows), locale.toString(t.targetRows));
        }
        break;
    case Outcome::ERROR:
        // The side is named only when the error is tied to one.
        status = t.errorSide.isEmpty() ? QStringLiteral("error: %1").arg(t.error)
                                       : QStringLiteral("error on the %1: %2").arg(t.errorSide, t.error);
        break;
    case Outcome::CANCELLED:
        status = QStringLiteral("not compared (cancelled)");
        break;
    }
    // Left off for errors and cancelled tables, where no comparison result needs qualifying.
    if (!t.isKeyed() && (t.outcome == Outcome::EQUAL || t.outcome == Outcome::DIFFERS)) {
        status += QStringLiteral(" (no key: count and checksum only, rows not named)");
    }
    // Tells an equal result with no rows selected from one where rows were really compared. A
    // cancelled table gets the note too.
    if (t.dataSkipped && t.outcome != Outcome::ERROR)
        status += QStringLiteral(" (no rows selected: data skipped)");
    return QStringLiteral("%1 %2").arg(t.tableName.leftJustified(32), status);
}

QString VerifyReport::sourceCompared() const {
    const auto inSnapshot =
        std::count_if(tables.cbegin(), tables.cend(), [](const TableVerification &t) { return t.sourceInRunSnapshot; });
    // Tested before the comparison with the size: with no tables both would hold, and the answer
    // must not claim a snapshot.
    if (inSnapshot == 0)
        return QStringLiteral("the source as it is now");
    if (inSnapshot == tables.size())
        return QStringLiteral("the run's snapshot");
    // Reached only for a mix, such as 3 of 5 tables read from the snapshot.
    return QStringLiteral("the run's snapshot for %1 of %2 tables, the source as it is now for the others")
        .arg(inSnapshot)
        .arg(tables.size());
}

// The order is fixed: a line for each table, what the source was read as, the table totals, then
// the objects with their own total.
QStringList VerifyReport::lines() const {
    QStringList out;
    int equal = 0;
    int differ = 0;
    int failed = 0;
    for (const TableVerification &t : tables) {
        out.append(line(t));
        if (t.outcome == Outcome::EQUAL)
            ++equal;
        else if (t.outcome == Outcome::DIFFERS)
            ++differ;
        else
            ++failed;
    }
    out.append(QStringLiteral("Source compared as: %1.").arg(sourceCompared()));
    out.append(QStringLiteral("Verified %1 tables: %2 equal, %3 differ, %4 not compared.")
                   .arg(tables.size())
                   .arg(equal)
                   .arg(differ)
                   .arg(failed));
    // A run without objects gets no object section, rather than a total of 0.
    if (!objects.isEmpty()) {
        int objectsEqual = 0;
        for (const ObjectVerification &o : objects) {
            out.append(line(o));
            if (o.outcome == ObjectVerification::Outcome::EQUAL)
                ++objectsEqual;
        }
        // The last figure is what remains after the equal ones, so missing, differing and failed
        // objects are counted together.
        out.append(QStringLiteral("Verified %1 views, sequences and routines: %2 equal, %3 not.")
                       .arg(objects.size())
                       .arg(objectsEqual)
                       .arg(objects.size() - objectsEqual));
    }
    return out;
}

// Counts the outcomes by the same rule as lines, so a change to one must be made in the other for
// the console and the JSON to agree.
QJsonObject VerifyReport::toJson() const {
    QJsonArray list;
    int equal = 0;
    int differ = 0;
    int failed = 0;
    for (const TableVerification &t : tables) {
        if (t.outcome == Outcome::EQUAL)
            ++equal;
        else if (t.outcome == Outcome::DIFFERS)
            ++differ;
        else
            ++failed;
        // An empty error or side becomes null, so scripts can test for it, while an empty
        // whereClause stays a string. The time is turned into a double before the division, which
        // keeps the fraction: 2500 ms gives 2.5.
        QJsonObject table{
            {QStringLiteral("table"), t.tableName},
            {QStringLiteral("outcome"), TableVerification::outcomeName(t.outcome)},
            {QStringLiteral("keyColumns"), QJsonArray::fromStringList(t.keyColumns)},
            {QStringLiteral("whereClause"), t.whereClause},
            {QStringLiteral("dataSkipped"), t.dataSkipped},
            {QStringLiteral("sourceRows"), t.sourceRows},
            {QStringLiteral("targetRows"), t.targetRows},
            {QStringLiteral("missing"), t.missing},
            {QStringLiteral("extra"), t.extra},
            {QStringLiteral("different"), t.different},
            {QStringLiteral("missingKeys"), keysJson(t.missingKeys)},
            {QStringLiteral("extraKeys"), keysJson(t.extraKeys)},
            {QStringLiteral("differentKeys"), keysJson(t.differentKeys)},
            {QStringLiteral("error"), t.error.isEmpty() ? QJsonValue() : QJsonValue(t.error)},
            {QStringLiteral("side"), t.errorSide.isEmpty() ? QJsonValue() : QJsonValue(t.errorSide)},
            {QStringLiteral("seconds"), static_cast<double>(t.elapsedMs) / 1000.0},
        };
        list.append(table);
    }
    QJsonArray objectList;
    for (const ObjectVerification &o : objects) {
        // An empty name becomes null here, where the console line shows the kind in the plural.
        objectList.append(QJsonObject{
            {QStringLiteral("kind"), o.kind},
            {QStringLiteral("name"), o.name.isEmpty() ? QJsonValue() : QJsonValue(o.name)},
            {QStringLiteral("outcome"), ObjectVerification::outcomeName(o.outcome)},
            {QStringLiteral("error"), o.error.isEmpty() ? QJsonValue() : QJsonValue(o.error)},
        });
    }
    // The overall outcome has two values here: one failed or cancelled table is enough for
    // "differs", and tablesNotCompared shows how many there were.
    return QJsonObject{
        {QStringLiteral("outcome"), allEqual() ? QStringLiteral("equal") : QStringLiteral("differs")},
        {QStringLiteral("objects"), objectList},
        {QStringLiteral("tablesEqual"), equal},
        {QStringLiteral("tablesDiffering"), differ},
        {QStringLiteral("tablesNotCompared"), failed},
        {QStringLiteral("sourceCompared"), sourceCompared()},
        {QStringLiteral("durationSeconds"), static_cast<double>(durationMs) / 1000.0},
        {QStringLiteral("tables"), list},
    };
}

// Written by hand beside toJson, so a field added, renamed or given another meaning there has to
// be changed here as well.
QString VerifyReport::jsonFieldsHelp() {
    return QStringLiteral(
        "  outcome          \"equal\" when every table and object matches, otherwise \"differs\"; \"error\"\n"
        "                   when nothing could be compared (see command, message, exitCode)\n"
        "  tablesEqual, tablesDiffering, tablesNotCompared, durationSeconds   numbers\n"
        "  sourceCompared   what the source rows were read from: \"the run's snapshot\" (run --verify: what\n"
        "                   the run copied), \"the source as it is now\", or how many tables were read each way\n"
        "  tables           a list, in the profile's order; each table has:\n"
        "    table          the table's name\n"
        "    outcome        \"equal\", \"differs\", \"error\" (not compared) or \"cancelled\"\n"
        "    keyColumns     the key the rows are named by (primary key, else a unique key of NOT NULL\n"
        "                   columns); empty: no key, compared by count and checksum only\n"
        "    whereClause    the rules' WHERE clause the source rows were selected with (empty: all rows)\n"
        "    dataSkipped    true when the rules copy none of the table's rows\n"
        "    sourceRows     rows the rules select on the source;  targetRows  rows of the target table\n"
        "    missing, extra, different   rows selected on the source that the target lacks, rows of the\n"
        "                   target the source does not select, rows on both with other values (0 without key)\n"
        "    missingKeys, extraKeys, differentKeys   the first keys of each kind (at most 100 each, in key\n"
        "                   order), each a list of the key columns' values as text\n"
        "    error          why the table was not compared, or null;  side  \"source\" or \"target\", or null\n"
        "    seconds        how long the table took\n"
        "  objects          the views, sequences and routines the profile copies; each has:\n"
        "    kind           VIEW, SEQUENCE or ROUTINE;  name  its name (null when the listing failed)\n"
        "    outcome        \"equal\", \"missing\" (not on the target), \"differs\" (another definition; for\n"
        "                   a sequence also another position) or \"error\";  error  why, or null");
}

} // namespace palvorenth::cli
