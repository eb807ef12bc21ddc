/*
 * Walks a dependency map depth-first to list objects after the ones they need, and breadth-first
 * to collect everything one object needs; both walks remember visited names, so cycles end.
 */
#include "engine/SchemaObjectOrder.h"

#include <QSet>
#include <functional>

namespace palvorenth {

QStringList SchemaObjectOrder::order(const QStringList &names, const QHash<QString, QStringList> &needs) {
    const QSet<QString> listed(names.begin(), names.end());
    QSet<QString> placed;
    QSet<QString> visiting;
    QStringList out;
    const std::function<void(const QString &)> place = [&](const QString &name) {
        if (placed.contains(name) || visiting.contains(name))
            return;
        visiting.insert(name);
        for (const QString &needed : needs.value(name)) {
            // A need outside the list is skipped together with its own needs: if A needs unlisted
            // X and X needs B, A may still come before B.
            if (listed.contains(needed))
                place(needed);
        }
        visiting.remove(name);
        placed.insert(name);
        out.append(name);
    };
    for (const QString &name : names)
        place(name);
    return out;
}

QStringList SchemaObjectOrder::neededAmong(const QString &name, const QHash<QString, QStringList> &needs,
                                           const QStringList &among) {
    QStringList out;
    // Starting with the name itself keeps a cycle from reporting the object as its own need.
    QSet<QString> seen{name};
    QStringList pending = needs.value(name);
    while (!pending.isEmpty()) {
        const QString next = pending.takeFirst();
        if (seen.contains(next))
            continue;
        seen.insert(next);
        if (among.contains(next))
            out.append(next);
        pending.append(needs.value(next));
    }
    return out;
}

} // namespace palvorenth
