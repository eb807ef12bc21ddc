#pragma once

#include "engine/verify/ObjectVerification.h"
#include "engine/verify/TableVerification.h"

#include <QList>
#include <QString>

namespace palvorenth {

// The verification of a copy as a section of the run's HTML report: one row per table (its outcome, counts
// and the first keys of each kind) and one per view, sequence or routine. Every text from the databases is
// escaped.
class VerificationHtmlSection {
public:
    static constexpr int KEYS_SHOWN = 20;

    static QString render(const QList<TableVerification> &tables, const QList<ObjectVerification> &objects);
    // The report with the section placed before its footer (at the end of the body when it has none).
    static QString insertInto(const QString &reportHtml, const QString &section);
};

} // namespace palvorenth
