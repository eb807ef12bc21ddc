#include "ui/wizard/ProfileSelections.h"

#include "metadata/TriggerName.h"

namespace palvorenth::ui {

void ProfileSelections::clear() {
    m_inForce = false;
    for (int i = 0; i < 5; ++i) {
        m_names[i].clear();
        m_exact[i].clear();
        m_folded[i].clear();
    }
}

void ProfileSelections::remember(SchemaKind kind, const QStringList &names) {
    if (names.isEmpty()) {
        return;
    }
    const int i = indexOf(kind);
    m_names[i] = names;
    for (const QString &name : names) {
        m_exact[i].insert(name);
        m_folded[i].insert(name.toCaseFolded());
    }
    m_inForce = true;
}

bool ProfileSelections::isSelected(SchemaKind kind, const QString &name) const {
    const int i = indexOf(kind);
    if (!m_inForce || m_exact[i].isEmpty()) {
        return true;
    }
    const auto holds = [&](const QString &text) {
        return m_exact[i].contains(text) || m_folded[i].contains(text.toCaseFolded());
    };
    // A profile written before triggers were named by their table names them alone: every trigger of that
    // name is meant.
    if (kind == SchemaKind::Triggers && holds(TriggerName::parse(name).name()))
        return true;
    return holds(name);
}

} // namespace palvorenth::ui
