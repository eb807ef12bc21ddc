#include "metadata/TableDependencySorter.h"

#include "logging/Log.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace palvorenth {

namespace {
// Case is folded, blanks are kept: " lead" and "lead" are two tables on every engine.
QString normalized(const QString &name) {
    return name.toUpper();
}
} // namespace

QList<TableMetadata> TableDependencySorter::sortForInsert(const QList<TableMetadata> &tables) {
    if (tables.size() <= 1) {
        return tables;
    }

    // Name index in order of first appearance; a later table of the same name takes the earlier one's place.
    QStringList names;
    QHash<QString, qsizetype> tableOf;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const QString name = normalized(tables[i].getTableName());
        if (!tableOf.contains(name)) {
            names.append(name);
        }
        tableOf.insert(name, i);
    }

    QHash<QString, QStringList> children;
    QHash<QString, int> inDegree;
    for (const QString &name : names) {
        children.insert(name, {});
        inDegree.insert(name, 0);
    }
    for (const TableMetadata &child : tables) {
        const QString childName = normalized(child.getTableName());
        // A partition or inheriting child needs its parent table as a foreign key needs its referenced one.
        QStringList parents;
        for (const auto &reference : child.getForeignKeyReferences())
            parents.append(reference.second);
        parents.append(child.getParentTables());
        for (const QString &parentName : std::as_const(parents)) {
            const QString parent = normalized(parentName);
            if (parent == childName || !tableOf.contains(parent)) {
                continue;
            }
            QStringList &parentChildren = children[parent];
            if (!parentChildren.contains(childName)) {
                parentChildren.append(childName);
                ++inDegree[childName];
            }
        }
    }

    QStringList queue;
    for (const QString &name : names) {
        if (inDegree.value(name) == 0) {
            queue.append(name);
        }
    }
    QList<TableMetadata> result;
    result.reserve(tables.size());
    for (qsizetype head = 0; head < queue.size(); ++head) {
        const QString name = queue[head];
        result.append(tables[tableOf.value(name)]);
        for (const QString &child : children.value(name)) {
            if (--inDegree[child] == 0) {
                queue.append(child);
            }
        }
    }

    if (result.size() < tables.size()) {
        qCWarning(logEngine) << "Circular foreign key dependency detected among some tables. Appending remaining "
                                "tables.";
        QSet<TableMetadata> placed(result.cbegin(), result.cend());
        for (const TableMetadata &table : tables) {
            if (!placed.contains(table)) {
                placed.insert(table);
                result.append(table);
            }
        }
    }
    return result;
}

} // namespace palvorenth
