#pragma once

#include "engine/CopyRunOutcome.h"
#include "model/ConstraintNotRevalidated.h"
#include "model/FailedObjectEntry.h"
#include "model/ForeignKeyOrphans.h"

#include <QList>
#include <QString>
#include <optional>

namespace palvorenth {

// Renders the failure report of a copy run: a self-contained HTML page (inline style and script, no outside
// resource) and the same data as Markdown. Stateless; callable from any thread.
class ErrorReportGenerator {
public:
    struct ReportData {
        QString profileName;
        qint64 copiedRows = 0;
        int totalTables = 0;
        int failureCount = 0;
        QString duration; // null when unknown: shown as "-"
        QList<FailedObjectEntry> failures;
        QString rerunProfileFile;                   // null when no rerun profile was written
        QList<ForeignKeyOrphans> foreignKeyOrphans; // warnings: keys left over rows without a parent
        // The run's figures; absent for a report made without them (they are then not shown).
        std::optional<CopyRunOutcome> outcome;
        // The script that puts the target's triggers and constraints back; null when none is needed.
        QString recoveryScriptFile;
        QList<ConstraintNotRevalidated> constraintsNotRevalidated; // warnings: enabled without checking the rows
    };

    static QString generateHtmlReport(const ReportData &data);
    static QString generateMarkdownReport(const ReportData &data);

    // Whole seconds as hours:minutes:seconds, each at least two digits (hours are not capped).
    static QString formatDuration(qint64 seconds);
    static QString escapeHtml(const QString &text);
    // For a text placed inside a single-quoted script string.
    static QString escapeScriptString(const QString &text);
};

} // namespace palvorenth
