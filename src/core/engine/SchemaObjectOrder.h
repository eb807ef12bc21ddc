#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace palvorenth {

// The order in which objects created after the tables (routines, views) can be created: every object after
// the objects of the same list that it needs, otherwise in the list's own order. Objects that need each
// other in a cycle keep the list's order among themselves.
class SchemaObjectOrder {
public:
    static QStringList order(const QStringList &names, const QHash<QString, QStringList> &needs);
    // The objects of the list that the object needs, directly or through others, that are in `among`.
    static QStringList neededAmong(const QString &name, const QHash<QString, QStringList> &needs,
                                   const QStringList &among);
};

} // namespace palvorenth
