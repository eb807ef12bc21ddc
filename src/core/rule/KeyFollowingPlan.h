#pragma once

#include "metadata/TableMetadata.h"
#include "rule/FollowKeysMode.h"
#include "rule/RuleEngine.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <vector>

namespace palvorenth {

struct KeyFollowingSyntax;

// The WHERE clauses of a set of selected tables once the rows follow the foreign keys among them. Each
// table's clause is one SQL expression that the source computes on its own: semi-joins along the keys, and
// for a key cycle or a self-reference a recursive WITH that reaches the fixed point. A row with a NULL in a
// key's columns has no parent through that key and keeps its place; keys to tables outside the selection are
// left alone (the reason says so).
//   CHILDREN: a row stays only if its rule keeps it and each row it references is kept too, recursively.
//   BOTH: the rows that kept rows reference are added, recursively; a row whose references cannot all be met
//   (the parent is missing from the source, or its table is excluded) is left out, with what depends on it.
class KeyFollowingPlan {
public:
    using Evaluation = RuleEngine::EvaluationResult;

    // `rules` are the rule engine's own results, one per table of `tables` in that order. `excluded` names
    // the tables (upper case) whose data is never copied: they stay empty in BOTH too.
    KeyFollowingPlan(const DatabaseDialect &dialect, const QString &schema, FollowKeysMode mode,
                     const QList<TableMetadata> &tables, const QList<Evaluation> &rules, const QSet<QString> &excluded);

    // The table's result (by exact name); nullptr for a table outside the selection.
    const Evaluation *find(const QString &tableName) const;

private:
    struct Edge {
        int child;
        int parent;
        ForeignKeyConstraint key;
    };
    // What a table's rows must satisfy before the parent checks: the rules (CHILDREN and the rule part of
    // BOTH) or nothing but not being excluded (what BOTH can still complete).
    enum class Basis { RULES, REACHABLE };
    struct Text; // the builder's running state: fresh alias and WITH names

    void findComponents();
    Evaluation build(int table) const;

    QString owned(int table) const;
    QString column(const QString &alias, const QString &name) const;
    QString basis(int table, Basis basis) const;
    QString ruleClause(int table) const;
    QString nullTests(const Edge &edge, const QString &alias) const;
    QString matchParent(const Edge &edge, const QString &parentAlias, const QString &childAlias) const;

    QString held(int table, const QString &alias, Basis basis, Text &text) const;
    QString keyAmong(const QString &alias, const QStringList &columns, int table, const QString &inner,
                     const QStringList &innerColumns, const QString &condition) const;
    QString parentCheck(const Edge &edge, const QString &alias, Basis basis, Text &text) const;
    QString localCheck(int table, const QString &alias, Basis basis, Text &text) const;
    QString selected(int table, const QString &alias, Text &text) const;
    QString childAdds(int table, const QString &alias, Text &text) const;

    bool cyclic(int table) const { return m_cyclic[m_component[table]]; }
    int tag(int table) const;
    int keyWidth(int component) const;
    QString rowKey(int table, const QString &alias) const;
    QString keyColumns(const QString &prefix, int width) const;
    QString keyValues(int table, const QString &alias, int width) const;
    QString unfinishedCte(int component, Basis basis, const QString &name, Text &text) const;
    QString reachedCte(int component, const QString &badName, const QString &name, Text &text) const;
    QString edgeRows(int component) const;
    QString recursiveSpan(const QString &name, int width) const;
    QString cycleGuard(int width) const;

    const DatabaseDialect &m_dialect;
    const KeyFollowingSyntax &m_syntax;
    QString m_schema;
    FollowKeysMode m_mode;
    QList<TableMetadata> m_tables;
    QList<Evaluation> m_rules;
    QList<bool> m_excluded;
    QHash<QString, int> m_index;
    std::vector<Edge> m_edges;
    QList<QStringList> m_ignored;
    QStringList m_partKnown; // per table: why one of its keys to a selected table cannot be followed

    std::vector<int> m_component;
    std::vector<bool> m_cyclic;
    std::vector<std::vector<int>> m_members;
    QList<Evaluation> m_results;
};

} // namespace palvorenth
