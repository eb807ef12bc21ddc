#pragma once

#include "ui/wizard/SchemaKind.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <array>

namespace palvorenth::ui {

// The object names a loaded profile selected, one set per kind, and the rule that decides whether a row
// loaded later starts selected. A kind whose set is empty selects every row of that kind, so a profile
// that lists only tables leaves every view, sequence, trigger and routine selected.
class ProfileSelections {
public:
    // Forgets everything; every row is then selected.
    void clear();
    // Remembers the names of one kind; an empty list leaves that kind unremembered.
    void remember(SchemaKind kind, const QStringList &names);
    bool inForce() const { return m_inForce; }
    const QStringList &names(SchemaKind kind) const { return m_names[indexOf(kind)]; }
    // Selected unless a remembered set of that kind exists and holds the name neither exactly nor
    // ignoring letter case.
    bool isSelected(SchemaKind kind, const QString &name) const;

private:
    bool m_inForce = false;
    std::array<QStringList, 5> m_names;
    std::array<QSet<QString>, 5> m_exact;
    std::array<QSet<QString>, 5> m_folded;
};

} // namespace palvorenth::ui
