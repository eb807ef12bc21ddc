/*
 * Builds, for each selected table, a WHERE clause that adjusts its rule to the foreign keys among
 * the selected tables. The constructor records the keys as child-to-parent edges, groups tables
 * that reach each other through keys into components, and then builds the results, so find() is a
 * plain lookup. In CHILDREN mode held() narrows a table by climbing to its parents; in BOTH mode
 * selected() also descends to the children to add rows they reference. Key cycles are settled in
 * SQL by recursive WITH queries. As a clause, an empty string means no restriction and 1=0 means
 * no rows.
 */
#include "rule/KeyFollowingPlan.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "database/common/rule/KeyFollowingSyntax.h"

#include <algorithm>
#include <functional>

namespace palvorenth {

namespace {

// Parts are joined without brackets, so a part with an OR at its top level must arrive bracketed.
// If all parts are empty the result is empty too, which still means no restriction.
QString joinAnd(const QStringList &parts) {
    QStringList kept;
    for (const QString &part : parts)
        if (!part.isEmpty())
            kept.append(part);
    return kept.join(QStringLiteral(" AND "));
}

QString orTrue(const QString &condition) {
    return condition.isEmpty() ? QStringLiteral("1=1") : condition;
}

// Compared as a whole string to detect a table that gets no rows. A joined condition such as 1=0
// AND ... does not count as this value, though it too selects nothing.
const QString NOTHING = QStringLiteral("1=0");

} // namespace

// The state of one clause while it is being built, handed through the whole recursion. The
// counters give nested subqueries distinct names, so an inner alias cannot hide the outer row it
// is compared with. The other two fields report what build() must check once the text is complete.
struct KeyFollowingPlan::Text {
    int aliases = 0;
    int withs = 0;
    bool usedWith = false;
    QString keyless; // a table of a key cycle without a primary key: its rows cannot be told apart

    QString alias() { return QStringLiteral("fk") + QString::number(++aliases); }
    QString with() {
        usedWith = true;
        return QStringLiteral("fk_rows") + QString::number(++withs);
    }
};

KeyFollowingPlan::KeyFollowingPlan(const DatabaseDialect &dialect, const QString &schema, FollowKeysMode mode,
                                   const QList<TableMetadata> &tables, const QList<Evaluation> &rules,
                                   const QSet<QString> &excluded)
    : m_dialect(dialect), m_syntax(dialect.keyFollowingSyntax()), m_schema(schema), m_mode(mode), m_tables(tables),
      m_rules(rules) {
    // Positions in m_tables serve as table ids throughout. m_rules is read with the same index, so
    // its evaluations must come in the order of the tables. Excluded names are looked up in upper
    // case, while m_index keeps names as given.
    for (int i = 0; i < m_tables.size(); ++i) {
        m_index.insert(m_tables[i].getTableName(), i);
        m_excluded.append(excluded.contains(m_tables[i].getTableName().toUpper()));
    }
    m_ignored.resize(m_tables.size());
    m_partKnown.resize(m_tables.size());
    QSet<QString> split;
    for (const TableMetadata &t : m_tables)
        for (const QString &parent : t.getParentTables())
            split.insert(parent);
    for (int i = 0; i < m_tables.size(); ++i) {
        // A column that references a selected table through a key whose columns the catalogue did not give
        // whole: following it is impossible, and copying as if it were not there would leave orphans.
        for (const auto &[columnName, referenced] : m_tables[i].getForeignKeyReferences()) {
            if (!m_index.contains(referenced))
                continue;
            const auto &keys = m_tables[i].getForeignKeys();
            const bool whole = std::any_of(keys.begin(), keys.end(), [&](const ForeignKeyConstraint &key) {
                return key.referencedTable == referenced && key.columns.contains(columnName) &&
                       key.columns.size() == key.referencedColumns.size();
            });
            if (!whole && m_partKnown[i].isEmpty())
                m_partKnown[i] = QStringLiteral("the source's catalogue did not give the columns of the key ") +
                                 columnName + QStringLiteral(" to ") + referenced;
        }
        for (const ForeignKeyConstraint &key : m_tables[i].getForeignKeys()) {
            const auto parent = m_index.constFind(key.referencedTable);
            // The key leads out of the selection: it adds no edge and is only mentioned in the
            // reason.
            if (parent == m_index.cend()) {
                m_ignored[i].append(key.name + QStringLiteral(" to ") + key.referencedTable);
                continue;
            }
            // matchParent() and keyAmong() pair columns by position, so a key with unequal lists,
            // such as two columns against one, must not become an edge.
            if (key.columns.isEmpty() || key.columns.size() != key.referencedColumns.size())
                continue;
            // A table with partitions or inheriting tables holds its rows in more than one table of the copy;
            // which of them a key sees differs by kind, so such keys are not guessed at.
            if (split.contains(key.referencedTable) && m_partKnown[i].isEmpty()) {
                m_partKnown[i] = QStringLiteral("the key ") + key.name + QStringLiteral(" references ") +
                                 key.referencedTable +
                                 QStringLiteral(", whose rows lie in partitions or inheriting tables");
            }
            m_edges.push_back(Edge{i, *parent, key});
        }
    }
    // The components come first, since build() reads them to choose between a plain check and a
    // recursive one.
    findComponents();
    for (int i = 0; i < m_tables.size(); ++i)
        m_results.append(build(i));
}

// The name must match in letter case as well. The pointer leads into m_results, so it must not
// outlive the plan.
const KeyFollowingPlan::Evaluation *KeyFollowingPlan::find(const QString &tableName) const {
    const auto found = m_index.constFind(tableName);
    return found == m_index.cend() ? nullptr : &m_results[*found];
}

// Tarjan's strongly connected components over child -> parent edges: the tables of one component reach each
// other through keys, so their rows can only be settled together.
void KeyFollowingPlan::findComponents() {
    const int count = static_cast<int>(m_tables.size());
    m_component.assign(count, -1);
    std::vector<int> order(count, -1), low(count, 0);
    std::vector<bool> onStack(count, false);
    std::vector<int> stack;
    int counter = 0;
    // low[table] is the smallest visit number found from the table among those still on the stack.
    // With keys A to B, B to A and B to C, the visits number A 0, B 1 and C 2. C closes as a
    // component of its own, low[B] drops to 0 through A, and A then takes both B and itself off
    // the stack.
    std::function<void(int)> visit = [&](int table) {
        order[table] = low[table] = counter++;
        stack.push_back(table);
        onStack[table] = true;
        for (const Edge &edge : m_edges) {
            if (edge.child != table)
                continue;
            if (order[edge.parent] < 0) {
                visit(edge.parent);
                low[table] = std::min(low[table], low[edge.parent]);
            } else if (onStack[edge.parent]) {
                low[table] = std::min(low[table], order[edge.parent]);
            }
        }
        if (low[table] != order[table])
            return;
        const int component = static_cast<int>(m_members.size());
        m_members.emplace_back();
        int member = -1;
        do {
            member = stack.back();
            stack.pop_back();
            onStack[member] = false;
            m_component[member] = component;
            m_members.back().push_back(member);
        } while (member != table);
        // Popping yields the members in stack order; sorting makes the positions that tag() hands
        // out follow the table order.
        std::sort(m_members.back().begin(), m_members.back().end());
    };
    for (int table = 0; table < count; ++table)
        if (order[table] < 0)
            visit(table);
    m_cyclic.assign(m_members.size(), false);
    for (std::size_t component = 0; component < m_members.size(); ++component)
        m_cyclic[component] = m_members[component].size() > 1;
    // A table that references itself forms a component of one, yet its rows depend on each other
    // just as in a larger cycle.
    for (const Edge &edge : m_edges)
        if (edge.child == edge.parent)
            m_cyclic[m_component[edge.child]] = true;
}

KeyFollowingPlan::Evaluation KeyFollowingPlan::build(int table) const {
    const Evaluation &rule = m_rules[table];
    const bool touched = !m_partKnown[table].isEmpty() ||
                         std::any_of(m_edges.begin(), m_edges.end(),
                                     [table](const Edge &edge) { return edge.child == table || edge.parent == table; });
    QString reason = rule.getMatchedReason();
    for (const QString &ignored : m_ignored[table])
        reason += QStringLiteral("; key ") + ignored + QStringLiteral(" not followed (table not selected)");
    // CHILDREN can only take rows away, so a table skipped by its rule stays skipped. Under BOTH
    // such a table is still worked out, since copied children may need some of its rows; an
    // excluded table stays out even then.
    const bool keepsRule = rule.isRefused() || (m_mode == FollowKeysMode::CHILDREN && rule.isSkipData()) ||
                           (m_mode == FollowKeysMode::BOTH && m_excluded[table]);
    if (!touched || keepsRule) {
        if (reason == rule.getMatchedReason())
            return rule;
        if (rule.isRefused())
            return rule;
        return Evaluation(rule.isSkipData(), rule.getWhereClause(), reason, rule.getMatchedConditions());
    }

    if (!m_partKnown[table].isEmpty()) {
        return Evaluation::refused(QStringLiteral("Cannot follow the foreign keys of %1: %2")
                                       .arg(m_tables[table].getTableName(), m_partKnown[table]));
    }
    Text text;
    const QString alias = m_dialect.qualify(m_schema, m_tables[table].getTableName());
    const QString clause =
        m_mode == FollowKeysMode::BOTH ? selected(table, alias, text) : held(table, alias, Basis::RULES, text);
    const QString tableName = m_tables[table].getTableName();
    // This and the next refusal can be decided only after the clause is built, because building it
    // shows whether a cycle was reached, perhaps through several other tables. A text built around
    // a missing primary key is dropped here instead of being used.
    if (!text.keyless.isEmpty()) {
        return Evaluation::refused(QStringLiteral("Cannot follow the foreign keys of %1: %2 is part of a key cycle "
                                                  "and has no primary key")
                                       .arg(tableName, text.keyless));
    }
    if (text.usedWith && !m_syntax.withInSubquery) {
        return Evaluation::refused(QStringLiteral("Cannot follow the foreign keys of %1: they reach a key cycle, "
                                                  "which this engine cannot compute within one table's query")
                                       .arg(tableName));
    }
    QStringList parents, children;
    for (const Edge &edge : m_edges) {
        if (edge.child == table)
            parents.append(edge.key.name + QStringLiteral(" to ") + m_tables[edge.parent].getTableName());
        if (edge.parent == table && edge.child != table && m_mode == FollowKeysMode::BOTH)
            children.append(edge.key.name + QStringLiteral(" from ") + m_tables[edge.child].getTableName());
    }
    reason += QStringLiteral("; follows foreign keys (") + followKeysModeOption(m_mode) + QStringLiteral(")");
    const QStringList followed = parents + children;
    if (!followed.isEmpty())
        reason += QStringLiteral(": ") + followed.join(QStringLiteral(", "));
    return Evaluation(clause == NOTHING, clause, reason, rule.getMatchedConditions());
}

QString KeyFollowingPlan::owned(int table) const {
    return m_dialect.ownRowsOf(m_schema, m_tables[table].getTableName());
}

QString KeyFollowingPlan::column(const QString &alias, const QString &name) const {
    return alias + QLatin1Char('.') + m_dialect.quoteIdentifier(name);
}

// The brackets hold an OR in the rule together: A = 1 OR B = 2, joined bare with a key check,
// would let rows with A = 1 through unchecked. A refused or skipped table counts as having no
// rows, which in turn holds back children that reference it.
QString KeyFollowingPlan::ruleClause(int table) const {
    const Evaluation &rule = m_rules[table];
    if (rule.isRefused() || rule.isSkipData())
        return NOTHING;
    return rule.getWhereClause().isEmpty() ? QString() : QLatin1Char('(') + rule.getWhereClause() + QLatin1Char(')');
}

// REACHABLE puts no condition of its own on a table, because a copied child can bring in rows that
// the rule leaves out. Exclusion overrides both cases.
QString KeyFollowingPlan::basis(int table, Basis basis) const {
    if (m_excluded[table])
        return NOTHING;
    return basis == Basis::RULES ? ruleClause(table) : QString();
}

// A key with a NULL in one of its columns references nothing, so such a row passes without a
// parent. The result is a prefix ending in OR, or empty when no column can be NULL; a column
// without metadata is treated as nullable.
QString KeyFollowingPlan::nullTests(const Edge &edge, const QString &alias) const {
    QString tests;
    for (const QString &name : edge.key.columns) {
        const ColumnMetadata *found = m_tables[edge.child].findColumn(name);
        if (!found || found->isNullable())
            tests += column(alias, name) + QStringLiteral(" IS NULL OR ");
    }
    return tests;
}

QString KeyFollowingPlan::matchParent(const Edge &edge, const QString &parentAlias, const QString &childAlias) const {
    QStringList pairs;
    for (int i = 0; i < edge.key.columns.size(); ++i) {
        pairs.append(column(parentAlias, edge.key.referencedColumns[i]) + QStringLiteral(" = ") +
                     column(childAlias, edge.key.columns[i]));
    }
    return pairs.join(QStringLiteral(" AND "));
}

// The rows of `table` (seen as `alias`) that may be copied on `basis`, with every parent they reference.
QString KeyFollowingPlan::held(int table, const QString &alias, Basis basis, Text &text) const {
    // Without a cycle the check nests one subquery per key and climbs from parent to parent. It
    // ends because a path that leaves a component cannot lead back into it.
    if (!cyclic(table))
        return localCheck(table, alias, basis, text);
    const int component = m_component[table];
    const QString name = text.with();
    // The inner query lists the rows that cannot be copied, and this row must not be among them.
    // fk_tag narrows the list, which holds rows of all tables in the cycle, to this table. NOT IN
    // relies on primary key columns holding no NULL: a single NULL in the list would let no row
    // through.
    return QLatin1Char('(') + rowKey(table, alias) + QStringLiteral(" NOT IN (") +
           QString::fromLatin1(m_syntax.recursiveWith) + unfinishedCte(component, basis, name, text) +
           QStringLiteral(" SELECT ") + keyColumns(QStringLiteral("fk_k"), m_tables[table].getPrimaryKeys().size()) +
           QStringLiteral(" FROM ") + name + QStringLiteral(" WHERE fk_tag = ") + QString::number(tag(table)) +
           QStringLiteral("))");
}

// The row's `columns` among the `innerColumns` of the rows of `table` (seen as `inner`) that meet `condition`.
// An uncorrelated IN, so the server builds the set once (a hash or a semi-join) even under an OR; a row value
// where the engine takes one, else a correlated EXISTS.
QString KeyFollowingPlan::keyAmong(const QString &alias, const QStringList &columns, int table, const QString &inner,
                                   const QStringList &innerColumns, const QString &condition) const {
    const QString from = QStringLiteral(" FROM ") + owned(table) + QLatin1Char(' ') + inner;
    if (columns.size() > 1 && !m_syntax.rowValueIn) {
        QStringList pairs;
        for (int i = 0; i < columns.size(); ++i)
            pairs.append(column(inner, innerColumns[i]) + QStringLiteral(" = ") + column(alias, columns[i]));
        return QStringLiteral("EXISTS (SELECT 1") + from + QStringLiteral(" WHERE ") +
               joinAnd({pairs.join(QStringLiteral(" AND ")), condition}) + QLatin1Char(')');
    }
    QStringList outer, selected;
    for (int i = 0; i < columns.size(); ++i) {
        outer.append(column(alias, columns[i]));
        selected.append(column(inner, innerColumns[i]));
    }
    const QString left =
        outer.size() == 1 ? outer.first() : QLatin1Char('(') + outer.join(QStringLiteral(", ")) + QLatin1Char(')');
    return left + QStringLiteral(" IN (SELECT ") + selected.join(QStringLiteral(", ")) + from +
           (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition) + QLatin1Char(')');
}

// The parent must be a row that is itself held on the same basis. Where lines reference orders and
// orders reference customers, the check on lines contains the check on orders, which contains the
// one on customers.
QString KeyFollowingPlan::parentCheck(const Edge &edge, const QString &alias, Basis basis, Text &text) const {
    const QString parent = text.alias();
    const QString inner = held(edge.parent, parent, basis, text);
    return QStringLiteral("(") + nullTests(edge, alias) +
           keyAmong(alias, edge.key.columns, edge.parent, parent, edge.key.referencedColumns, inner) + QLatin1Char(')');
}

// The table's own basis and its parents outside its key cycle; a parent inside the cycle has only to exist
// here, the cycle's recursive part settles the rest.
QString KeyFollowingPlan::localCheck(int table, const QString &alias, Basis basis, Text &text) const {
    // The parameter hides the method of the same name, hence this->.
    QStringList parts{this->basis(table, basis)};
    for (const Edge &edge : m_edges) {
        if (edge.child != table)
            continue;
        if (cyclic(table) && m_component[edge.parent] == m_component[table]) {
            // Existence has to be tested here: the recursion passes a failure on from a parent row
            // to its children, and a parent that is absent has no row to start from.
            const QString parent = text.alias();
            parts.append(QStringLiteral("(") + nullTests(edge, alias) +
                         keyAmong(alias, edge.key.columns, edge.parent, parent, edge.key.referencedColumns, QString()) +
                         QLatin1Char(')'));
        } else {
            parts.append(parentCheck(edge, alias, basis, text));
        }
    }
    return joinAnd(parts);
}

// BOTH: the rows the rules keep that can have all their parents, and the rows that such rows of other tables
// reference.
QString KeyFollowingPlan::selected(int table, const QString &alias, Text &text) const {
    if (m_excluded[table])
        return NOTHING;
    if (cyclic(table)) {
        const int component = m_component[table];
        // Two queries share one WITH. The first lists rows that cannot be copied; the second reads
        // it by name to leave them out of its starting rows, so it has to come after the first.
        const QString unfinished = text.with();
        const QString reached = text.with();
        return QLatin1Char('(') + rowKey(table, alias) + QStringLiteral(" IN (") +
               QString::fromLatin1(m_syntax.recursiveWith) +
               unfinishedCte(component, Basis::REACHABLE, unfinished, text) + QStringLiteral(", ") +
               reachedCte(component, unfinished, reached, text) + QStringLiteral(" SELECT ") +
               keyColumns(QStringLiteral("fk_k"), m_tables[table].getPrimaryKeys().size()) + QStringLiteral(" FROM ") +
               reached + QStringLiteral(" WHERE fk_tag = ") + QString::number(tag(table)) + QStringLiteral("))");
    }
    const QString rule = ruleClause(table);
    const QString adds = childAdds(table, alias, text);
    if (rule == NOTHING)
        return adds.isEmpty() ? NOTHING : adds;
    // Parents are judged by REACHABLE, not by their own rules, since under BOTH a parent row that
    // its rule leaves out is added instead of costing the child its place.
    const QString kept = joinAnd({rule, localCheck(table, alias, Basis::REACHABLE, text)});
    // No restriction at all: the whole table is copied, and the rows added for children are
    // already part of it.
    if (kept.isEmpty())
        return QString();
    if (adds.isEmpty())
        return kept;
    // Bracketed as a whole because callers join it with AND. The added rows need no parent check
    // of their own, as the child that references them was itself kept only with its whole chain of
    // parents.
    return QStringLiteral("((") + kept + QStringLiteral(") OR ") + adds + QLatin1Char(')');
}

// The rows of `table` that copied rows of other tables' (outside its key cycle) reference.
QString KeyFollowingPlan::childAdds(int table, const QString &alias, Text &text) const {
    QStringList adds;
    for (const Edge &edge : m_edges) {
        // Keys inside the cycle are left to reachedCte(), and an excluded child copies no rows
        // that could need a parent.
        if (edge.parent != table || m_component[edge.child] == m_component[table] || m_excluded[edge.child])
            continue;
        const QString child = text.alias();
        // Rows that the child gains from its own children count too: a line brings in its order,
        // and that order brings in its customer.
        const QString inner = selected(edge.child, child, text);
        if (inner == NOTHING)
            continue;
        adds.append(keyAmong(alias, edge.key.referencedColumns, edge.child, child, edge.key.columns, inner));
    }
    if (adds.isEmpty())
        return QString();
    return adds.size() == 1 ? adds.first() : QLatin1Char('(') + adds.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// The tag tells the tables of a cycle apart within one query, where two tables may both have a row
// with key 1. The seeds, the edge rows and the final select all take it from here, so they agree
// on it.
int KeyFollowingPlan::tag(int table) const {
    const std::vector<int> &members = m_members[m_component[table]];
    return static_cast<int>(std::find(members.begin(), members.end(), table) - members.begin());
}

// For primary keys of one and three columns the width is 3. It is at least 1, even when no member
// has a primary key.
int KeyFollowingPlan::keyWidth(int component) const {
    int width = 1;
    for (int member : m_members[component])
        width = std::max(width, static_cast<int>(m_tables[member].getPrimaryKeys().size()));
    return width;
}

// Keys are compared as text because the recursive queries hold the keys of differently typed
// tables in the same columns.
QString KeyFollowingPlan::rowKey(int table, const QString &alias) const {
    QStringList parts;
    for (const QString &name : m_tables[table].getPrimaryKeys())
        parts.append(m_syntax.castText(column(alias, name)));
    if (parts.size() == 1)
        return parts.first();
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString KeyFollowingPlan::keyColumns(const QString &prefix, int width) const {
    QStringList names;
    for (int i = 1; i <= std::max(width, 1); ++i)
        names.append(prefix + QString::number(i));
    return names.join(QStringLiteral(", "));
}

// The row's key as `width` text columns named with `prefix`; a shorter key is padded with a constant, so
// rows of every table of the cycle fit one shape.
QString KeyFollowingPlan::keyValues(int table, const QString &alias, int width) const {
    const QStringList &key = m_tables[table].getPrimaryKeys();
    // With a width of 3, a key of one column becomes its value and two '-' constants. edgeRows()
    // pads in the same way, which lets the joins compare the padded columns like the others.
    QStringList values;
    for (int i = 0; i < width; ++i)
        values.append(
            (i < key.size() ? m_syntax.castText(column(alias, key[i])) : m_syntax.castText(QStringLiteral("'-'"))) +
            QStringLiteral(" AS fk_k") + QString::number(i + 1));
    return values.join(QStringLiteral(", "));
}

// The pairs (parent row, child row) of every key inside the cycle, keys as text.
QString KeyFollowingPlan::edgeRows(int component) const {
    const int width = keyWidth(component);
    QStringList rows;
    for (const Edge &edge : m_edges) {
        if (m_component[edge.child] != component || m_component[edge.parent] != component)
            continue;
        QStringList select;
        select.append(QString::number(tag(edge.parent)) + QStringLiteral(" AS fk_ptag"));
        const QStringList &pk = m_tables[edge.parent].getPrimaryKeys();
        const QStringList &ck = m_tables[edge.child].getPrimaryKeys();
        for (int i = 0; i < width; ++i) {
            select.append((i < pk.size() ? m_syntax.castText(column(QStringLiteral("p"), pk[i]))
                                         : m_syntax.castText(QStringLiteral("'-'"))) +
                          QStringLiteral(" AS fk_p") + QString::number(i + 1));
        }
        select.append(QString::number(tag(edge.child)) + QStringLiteral(" AS fk_ctag"));
        for (int i = 0; i < width; ++i) {
            select.append((i < ck.size() ? m_syntax.castText(column(QStringLiteral("c"), ck[i]))
                                         : m_syntax.castText(QStringLiteral("'-'"))) +
                          QStringLiteral(" AS fk_c") + QString::number(i + 1));
        }
        // The join follows the foreign key's columns, which may reference something other than the
        // primary key, while the output carries primary keys, since those identify rows in the
        // recursive queries. A child with a NULL key column joins nothing and yields no pair.
        rows.append(QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                    owned(edge.child) + QStringLiteral(" c JOIN ") + owned(edge.parent) + QStringLiteral(" p ON ") +
                    matchParent(edge, QStringLiteral("p"), QStringLiteral("c")));
    }
    return rows.join(QStringLiteral(" UNION ALL "));
}

// An empty template is returned untouched, since arg() needs a marker to fill. Otherwise the
// marker receives the columns that identify a row, for instance fk_tag, fk_k1, fk_k2.
QString KeyFollowingPlan::cycleGuard(int width) const {
    const QString clause = QString::fromLatin1(m_syntax.cycleClause);
    return clause.isEmpty() ? clause
                            : clause.arg(QStringLiteral("fk_tag, ") + keyColumns(QStringLiteral("fk_k"), width));
}

QString KeyFollowingPlan::recursiveSpan(const QString &name, int width) const {
    return name + QStringLiteral(" (fk_tag, ") + keyColumns(QStringLiteral("fk_k"), width) + QStringLiteral(")");
}

// The rows of the cycle that cannot be copied on `basis`: those that fail their own basis or a parent outside
// the cycle, and, to the fixed point, every row that references such a row through a key of the cycle.
QString KeyFollowingPlan::unfinishedCte(int component, Basis basis, const QString &name, Text &text) const {
    const int width = keyWidth(component);
    QStringList seeds;
    // All members are seeded, not just the table asked for, because a failing row in one table can
    // hold back rows in another.
    for (int member : m_members[component]) {
        if (m_tables[member].getPrimaryKeys().isEmpty() && text.keyless.isEmpty())
            text.keyless = m_tables[member].getTableName();
        const QString row = text.alias();
        // CASE stands in place of NOT because a condition on NULL is neither true nor false. With
        // X > 5 and a NULL X, NOT would leave the row out of the seeds, while the ELSE branch
        // counts it as failing.
        seeds.append(QStringLiteral("SELECT ") + QString::number(tag(member)) + QStringLiteral(" AS fk_tag, ") +
                     keyValues(member, row, width) + QStringLiteral(" FROM ") + owned(member) + QLatin1Char(' ') + row +
                     QStringLiteral(" WHERE CASE WHEN ") + orTrue(localCheck(member, row, basis, text)) +
                     QStringLiteral(" THEN 0 ELSE 1 END = 1"));
    }
    // Each step goes from a parent that cannot be copied to the rows that reference it. With
    // employee 3 under 2 and 2 under 1, a rule that drops 1 seeds row 1, and the steps then add 2
    // and 3.
    QStringList pairs;
    for (int i = 1; i <= width; ++i)
        pairs.append(QStringLiteral("e.fk_p%1 = b.fk_k%1").arg(i));
    QStringList out{QStringLiteral("e.fk_ctag")};
    for (int i = 1; i <= width; ++i)
        out.append(QStringLiteral("e.fk_c%1").arg(i));
    return recursiveSpan(name, width) + QStringLiteral(" AS (SELECT fk_tag, ") +
           keyColumns(QStringLiteral("fk_k"), width) + QStringLiteral(" FROM (") +
           seeds.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") ") + name + QStringLiteral("_seed ") +
           QString::fromLatin1(m_syntax.recursiveUnion) + QStringLiteral(" SELECT ") + out.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM ") + name + QStringLiteral(" b JOIN (") + edgeRows(component) +
           QStringLiteral(") e ON e.fk_ptag = b.fk_tag AND ") + pairs.join(QStringLiteral(" AND ")) + QLatin1Char(')') +
           cycleGuard(width);
}

// BOTH inside a cycle: the rows the rules keep that are not unfinished, the rows that copied rows of other
// tables reference, and, to the fixed point, every row that a row already reached references.
QString KeyFollowingPlan::reachedCte(int component, const QString &unfinished, const QString &name, Text &text) const {
    const int width = keyWidth(component);
    QStringList seeds;
    for (int member : m_members[component]) {
        const QString row = text.alias();
        QString condition;
        if (!m_excluded[member]) {
            const QString rule = ruleClause(member);
            const QString finished = rowKey(member, row) + QStringLiteral(" NOT IN (SELECT ") +
                                     keyColumns(QStringLiteral("fk_k"), m_tables[member].getPrimaryKeys().size()) +
                                     QStringLiteral(" FROM ") + unfinished + QStringLiteral(" WHERE fk_tag = ") +
                                     QString::number(tag(member)) + QLatin1Char(')');
            // In this block an empty string means no rows, unlike in the clauses elsewhere. That
            // works because kept contains the NOT IN test whenever the rule keeps something, so an
            // unrestricted table does not come out empty.
            const QString kept = rule == NOTHING ? QString() : joinAnd({rule, finished});
            const QString adds = childAdds(member, row, text);
            if (!kept.isEmpty() && !adds.isEmpty())
                condition = QStringLiteral("(") + kept + QStringLiteral(") OR ") + adds;
            else
                condition = kept.isEmpty() ? adds : kept;
        }
        seeds.append(QStringLiteral("SELECT ") + QString::number(tag(member)) + QStringLiteral(" AS fk_tag, ") +
                     keyValues(member, row, width) + QStringLiteral(" FROM ") + owned(member) + QLatin1Char(' ') + row +
                     QStringLiteral(" WHERE ") + (condition.isEmpty() ? NOTHING : condition));
    }
    // The steps run the other way from unfinishedCte(), from a child to the rows it references: a
    // kept employee 3 brings in 2, then 1. The unfinished rows need no second look, since a row
    // with an unfinished parent in the cycle would be unfinished itself and would not have been a
    // starting row.
    QStringList pairs;
    for (int i = 1; i <= width; ++i)
        pairs.append(QStringLiteral("e.fk_c%1 = b.fk_k%1").arg(i));
    QStringList out{QStringLiteral("e.fk_ptag")};
    for (int i = 1; i <= width; ++i)
        out.append(QStringLiteral("e.fk_p%1").arg(i));
    return recursiveSpan(name, width) + QStringLiteral(" AS (SELECT fk_tag, ") +
           keyColumns(QStringLiteral("fk_k"), width) + QStringLiteral(" FROM (") +
           seeds.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") ") + name + QStringLiteral("_seed ") +
           QString::fromLatin1(m_syntax.recursiveUnion) + QStringLiteral(" SELECT ") + out.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM ") + name + QStringLiteral(" b JOIN (") + edgeRows(component) +
           QStringLiteral(") e ON e.fk_ctag = b.fk_tag AND ") + pairs.join(QStringLiteral(" AND ")) + QLatin1Char(')') +
           cycleGuard(width);
}

} // namespace palvorenth
