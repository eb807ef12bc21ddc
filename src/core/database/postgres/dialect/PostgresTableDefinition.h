#pragma once

#include "database/common/dialect/DatabaseDialect.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace palvorenth {

namespace db {
class Connection;
}

// Rebuilds a PostgreSQL table's definition from the catalogue, since the server has no function that
// returns it: columns with their exact types, collations, defaults, identity and generated expressions,
// the owned sequences of serial columns, the PRIMARY KEY, UNIQUE, CHECK and EXCLUDE constraints under
// their own names, and the comments. Foreign keys and secondary indexes are read separately, because the
// copy adds them after the data; so is the primary key of a plain table (no partition, partitioned table or
// inheritance) of at least a megabyte (as the catalogue's statistics have it) where primaryKeyAfterRows is set: a key
// built once over the loaded rows costs far less than one kept up to date row by row. Names are written for the schema
// given; the copy moves them to the target schema afterwards, as it does with every native definition.
class PostgresTableDefinition {
public:
    // A user-defined type of the schema with the statement that creates it.
    struct UserType {
        QString name;
        QChar kind; // 'e' enum, 'd' domain, 'c' composite
        QString ddl;
    };

    // The names as one text[] literal, for binding a list as a single parameter (`?::text[]`).
    static QString textArray(const QStringList &names);

    // qualifyNames false writes the names of the schema read without their schema.
    explicit PostgresTableDefinition(const DatabaseDialect &dialect, bool qualifyNames = true,
                                     bool primaryKeyAfterRows = false)
        : m_dialect(dialect), m_qualifyNames(qualifyNames), m_primaryKeyAfterRows(primaryKeyAfterRows) {}

    // The statements (separated by ";\n") that create the table, its owned sequences and its comments and
    // set those sequences to the source's position; null when the table is not found. A partitioned table
    // gets its partition key, a partition is created as one of its parent with its bounds, and a table
    // that inherits lists only its own columns and names its parents.
    QString tableDdl(db::Connection &connection, const QString &schema, const QString &table) const;
    // What is built on the table once its rows are in: the primary key of such a table first (added only
    // where the table has none yet, so a table created with its key keeps it), the indexes that back no
    // constraint, in name order,
    // each from pg_get_indexdef with its comment (a partition's part of a partitioned index attached to it),
    // then the CHECK constraints the source keeps NOT VALID.
    QList<DatabaseDialect::IndexDefinition> indexes(db::Connection &connection, const QString &schema,
                                                    const QString &table) const;
    QList<DatabaseDialect::ForeignKey> foreignKeys(db::Connection &connection, const QString &schema,
                                                   const QString &table) const;

    // The same for many tables at once (exact names), a few catalogue queries in all, by table name: the
    // text each single-table call gives. Tables without one (not found, without indexes or keys) have no
    // entry.
    QHash<QString, QString> tableDdls(db::Connection &connection, const QString &schema,
                                      const QStringList &tables) const;
    QHash<QString, QList<DatabaseDialect::IndexDefinition>> indexes(db::Connection &connection, const QString &schema,
                                                                    const QStringList &tables) const;
    QHash<QString, QList<DatabaseDialect::ForeignKey>> foreignKeys(db::Connection &connection, const QString &schema,
                                                                   const QStringList &tables) const;
    // Enums (labels in order), domains (with default, NOT NULL and CHECK constraints) and composite types.
    QList<UserType> userTypes(db::Connection &connection, const QString &schema) const;

private:
    QString qualified(const QString &schema, const QString &name) const {
        return m_dialect.qualify(m_qualifyNames ? schema : QString(), name);
    }
    QString sequenceStatements(const QList<QStringList> &rows, const QString &schema, const QString &table,
                               QString &afterTable, QHash<QString, QString> &identityOptions) const;
    // One table's statements from its rows of the table, sequence, column and constraint queries.
    QString assembleDdl(const QString &schema, const QStringList &info, const QList<QStringList> &sequenceRows,
                        const QList<QStringList> &columns, const QList<QStringList> &constraints) const;

    const DatabaseDialect &m_dialect;
    bool m_qualifyNames;
    bool m_primaryKeyAfterRows;
};

} // namespace palvorenth
