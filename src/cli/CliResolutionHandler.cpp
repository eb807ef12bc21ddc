/*
 * Supplies the answer when an object fails in a run, either fixed beforehand by a word or typed by
 * the user. parseMode() turns the word into an optional resolution, in which an empty value means
 * the user is to be asked; askOnTerminal() then shows the failure and repeats its question until
 * it gets a reply it knows or the input ends. The prompts go to standard error, which keeps them
 * out of redirected output.
 */
#include "cli/CliResolutionHandler.h"

#include "cli/Terminal.h"

#include <QHash>
#include <cstdio>
#include <string>

namespace palvorenth::cli {

bool CliResolutionHandler::parseMode(const QString &mode, std::optional<ErrorResolution> &answer) {
    static const QHash<QString, std::optional<ErrorResolution>> modes = {
        {QStringLiteral("ask"), std::nullopt},
        {QStringLiteral("ignore"), ErrorResolution::IGNORE},
        {QStringLiteral("ignore-all"), ErrorResolution::IGNORE_ALL},
        {QStringLiteral("cancel"), ErrorResolution::CANCEL},
    };
    // An empty optional is a valid entry ("ask"), so an unknown word has to be reported through
    // the return value; answer is then left as it was.
    const auto it = modes.constFind(mode.trimmed().toLower());
    if (it == modes.constEnd()) {
        return false;
    }
    answer = *it;
    return true;
}

ErrorResolution CliResolutionHandler::askOnTerminal(const FailedObjectEntry &entry) {
    Terminal &term = Terminal::instance();
    const QString where = entry.locationText();
    term.err(term.paint(QStringLiteral("Error processing %1 (%2) during %3 phase%4:")
                            .arg(entry.getObjectName(), entry.getObjectType(), entry.getPhase(),
                                 where.isEmpty() ? QString() : QLatin1Char(' ') + where),
                        Terminal::Colour::RED));
    term.err(QStringLiteral("  ") + entry.getErrorMessage());
    if (!entry.getFailedSql().trimmed().isEmpty()) {
        // Only the first 400 characters are shown, so that a long statement does not push the
        // question out of view.
        term.err(term.paint(QStringLiteral("  SQL: ") + entry.getFailedSql().left(400), Terminal::Colour::GREY));
    }
    if (entry.getObjectType() == QLatin1String("TABLE_DATA"))
        term.err(QStringLiteral("  ignore: go on with the next table; the rest of this table is not copied (its "
                                "committed batches stay). --on-row-error skip copies past refused rows."));
    for (;;) {
        std::fputs("[i]gnore, ignore [a]ll, [c]ancel? ", stderr);
        std::fflush(stderr);
        std::string line;
        int c = 0;
        // c is an int so that EOF stays distinct from every byte value.
        while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
            line.push_back(static_cast<char>(c));
        }
        // Input that ends without a line break still counts: "i" followed by end of input is taken
        // as ignore. An unknown word there leads to one more prompt, which reads nothing and
        // cancels, so the loop cannot spin on closed input.
        if (c == EOF && line.empty()) {
            return ErrorResolution::CANCEL; // nobody left to answer
        }
        const QString answer = QString::fromStdString(line).trimmed().toLower();
        if (answer == QLatin1String("i") || answer == QLatin1String("ignore")) {
            return ErrorResolution::IGNORE;
        }
        if (answer == QLatin1String("a") || answer == QLatin1String("ignore all")) {
            return ErrorResolution::IGNORE_ALL;
        }
        if (answer == QLatin1String("c") || answer == QLatin1String("cancel")) {
            return ErrorResolution::CANCEL;
        }
    }
}

} // namespace palvorenth::cli
