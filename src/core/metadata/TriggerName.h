#pragma once

#include <QString>
#include <QStringList>

namespace palvorenth {

// A trigger as the program names it: by its table and its own name, since PostgreSQL lets every table have
// a trigger of the same name. The text form, used in listings, selections, profiles and reports, is
// "table.trigger"; a part holding a "." or a '"' is written in double quotes with '"' doubled, so that any
// two names give distinct texts. A text without a table part (profiles written before triggers were named
// by their table, or engines whose trigger names are unique in the schema) names every trigger of that name.
class TriggerName {
public:
    TriggerName() = default;
    TriggerName(const QString &table, const QString &name) : m_table(table), m_name(name) {}

    static TriggerName parse(const QString &text);

    const QString &table() const { return m_table; }
    const QString &name() const { return m_name; }
    bool hasTable() const { return !m_table.isEmpty(); }
    QString text() const;

    // Whether this name stands for the listed trigger: the same table and name, or, without a table, the
    // same name on any table.
    bool covers(const TriggerName &listed) const;

    // The selected texts as the listed triggers they name, in the selection's order, each trigger once; a
    // selected text that names no listed trigger is kept as it is (the run then reports it missing).
    static QStringList resolve(const QStringList &selected, const QStringList &listed);

    bool operator==(const TriggerName &) const = default;

private:
    QString m_table;
    QString m_name;
};

} // namespace palvorenth
