#pragma once

#include "metadata/ColumnMetadata.h"
#include "metadata/TableMetadata.h"
#include "ui/wizard/StepSources.h"

#include <QStringList>
#include <optional>

namespace palvorenth::ui::test {

// Plain stand-ins for the connection, schema and rule steps, so that a later step (rule builder, summary,
// dashboard) can be tested on its own.
class StubConnectionSource : public ConnectionSource {
public:
    ConnectionConfig source;
    ConnectionConfig target;
    // Unset: the engine follows the target's settings (Oracle when they name none), as the dashboard's runs
    // need when a test points the target at a real server.
    std::optional<DatabaseType> type;

    ConnectionConfig getSourceConfig() const override { return source; }
    ConnectionConfig getTargetConfig() const override { return target; }
    DatabaseType getSelectedDatabaseType() const override {
        if (type)
            return *type;
        return target.getDatabaseType().value_or(DatabaseType(DatabaseType::ORACLE));
    }
};

class StubSchemaSource : public SchemaSelectionSource {
public:
    ConflictMode conflict = ConflictMode::DROP_AND_RECREATE;
    VarcharSemantics semantics = VarcharSemantics::CHAR;
    bool structure = true, data = true, views = true, sequences = true, triggers = true, routines = true;
    QList<TableMetadata> selected;
    QList<TableMetadata> loaded;
    std::optional<QStringList> viewNames, sequenceNames, triggerNames, routineNames;

    // Structure and data of tables only: the four object kinds off.
    static StubSchemaSource tablesOnly() {
        StubSchemaSource schema;
        schema.views = schema.sequences = schema.triggers = schema.routines = false;
        return schema;
    }
    // The tables both loaded and selected.
    void selectAll(const QList<TableMetadata> &tables) { selected = loaded = tables; }

    ConflictMode getConflictMode() const override { return conflict; }
    VarcharSemantics getVarcharSemantics() const override { return semantics; }
    bool isCopyStructure() const override { return structure; }
    bool isCopyData() const override { return data; }
    bool isCopyViews() const override { return views; }
    bool isCopySequences() const override { return sequences; }
    bool isCopyTriggers() const override { return triggers; }
    bool isCopyRoutines() const override { return routines; }
    QString getExcludeTablePatterns() const override { return {}; }
    QList<TableMetadata> getSelectedTables() const override { return selected; }
    QList<TableMetadata> getAllLoadedTables() const override { return loaded; }
    bool hasSelectedTables() const override { return !selected.isEmpty(); }
    std::optional<QStringList> getSelectedViews() const override { return viewNames; }
    std::optional<QStringList> getSelectedSequences() const override { return sequenceNames; }
    std::optional<QStringList> getSelectedTriggers() const override { return triggerNames; }
    std::optional<QStringList> getSelectedRoutines() const override { return routineNames; }
};

class StubRuleSource : public RuleSource {
public:
    FilterRuleProfile profile;
    FilterRuleProfile buildProfileFromUI() const override { return profile; }
};

// A table with character columns of those names and a row estimate.
inline TableMetadata tableWith(const QString &name, const QStringList &columns, qint64 estimate = 0) {
    TableMetadata table(QStringLiteral("APP"), name);
    for (const QString &column : columns) {
        table.addColumn(ColumnMetadata(column, QStringLiteral("VARCHAR2"), 12, 40, 0, true, QString(), QString()));
    }
    table.setEstimatedRowCount(estimate);
    return table;
}

} // namespace palvorenth::ui::test
