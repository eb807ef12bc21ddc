#pragma once

#include "metadata/TableMetadata.h"
#include "model/ConnectionConfig.h"
#include "model/DatabaseType.h"
#include "model/VarcharSemantics.h"

#include <QString>
#include <optional>

namespace palvorenth::db {
class Connection;
}

namespace palvorenth {

class DatabaseDialect;

// The definition of one source object as a run writes it into the target: the native DDL when the database
// gives one, else the DDL generated from the table's metadata, named for the target schema, cleaned and
// terminated so that a client can run it, followed for a table by the secondary indexes the run builds (not
// those behind its primary key or other constraints, which come with the definition) and, where the engine
// adds them after the data, its foreign keys. The schema step's DDL pane and the headless runner's `ddl`
// command both print this text, so the two can never disagree. Without a target schema the text names the
// source schema.
class SourceDdlPreview {
public:
    SourceDdlPreview() = delete;

    // What the database itself says about the object. afterTable is null when the engine has no native
    // index listing (the indexes are then written from the table's metadata).
    struct NativeText {
        QString ddl;
        QString afterTable;
    };

    // Reads the object's native definition and, for a table whose definition exists, its native indexes
    // and late foreign keys. Raises db::DbError (or another std::exception) as the dialect does.
    static NativeText readNative(db::Connection &connection, const DatabaseDialect &dialect, const QString &schema,
                                 const QString &name, const QString &type, const TableMetadata *table);

    // The text to show from what the database said: the generated table DDL when it said nothing, the
    // "no definition" comment when there is still nothing, otherwise the cleaned, runnable text with the
    // table's indexes. A table is given only for type TABLE.
    static QString compose(const NativeText &native, const ConnectionConfig &source, const QString &name,
                           const QString &type, const TableMetadata *table);
    // The same, named for the target schema (the source's when blank).
    static QString compose(const NativeText &native, const ConnectionConfig &source, const QString &targetSchema,
                           const QString &name, const QString &type, const TableMetadata *table);

    // readNative then compose; a failure of the database's own definition only reaches the debug log and
    // the text falls back as when the database said nothing.
    static QString build(db::Connection &connection, const ConnectionConfig &source, const QString &name,
                         const QString &type, const TableMetadata *table);
    static QString build(db::Connection &connection, const ConnectionConfig &source, const QString &targetSchema,
                         const QString &name, const QString &type, const TableMetadata *table);

    // The text built from the table's metadata alone, for when no connection can be had.
    static QString generated(const ConnectionConfig &source, const TableMetadata &table);
    static QString generated(const ConnectionConfig &source, const QString &targetSchema, const TableMetadata &table);

    // "-- No DDL definition returned by database dialect for TYPE NAME".
    static QString noDefinitionText(const QString &type, const QString &name);

    // The text as shown for a table of a source whose engine has character length semantics (Oracle):
    // character lengths written in the chosen semantics. Comment-only texts and other engines are returned
    // unchanged.
    static QString forDisplay(const QString &text, const QString &type, const DatabaseType &engine,
                              std::optional<VarcharSemantics> semantics);

private:
    // compose, with the statement that selects the target schema first where the engine's definitions
    // name none of their own (selectSchema; the source-named texts leave it out).
    static QString composeFor(const NativeText &native, const ConnectionConfig &source, const QString &targetSchema,
                              bool selectSchema, const QString &name, const QString &type, const TableMetadata *table);
    // readNative; a failure only reaches the debug log and gives nothing.
    static NativeText readOrNothing(db::Connection &connection, const DatabaseDialect &dialect,
                                    const ConnectionConfig &source, const QString &name, const QString &type,
                                    const TableMetadata *table);
};

} // namespace palvorenth
