#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace palvorenth {

// The order in which objects created after the tables (routines, views) can be created: every object after
// the objects of the same list that it needs, otherwise in the list's own order. A cycle of objects that
// need each other is broken where the list first enters it (the creation then tells which one fails).
class SchemaObjectOrder {
public:
    static QStringList order(const QStringList &names, const QHash<QString, QStringList> &needs);
    // The objects of the list that the object needs, directly or through others, that are in `among`.
    static QStringList neededAmong(const QString &name, const QHash<QString, QStringList> &needs,
                                   const QStringList &among);
};

} // namespace palvorenth
