/*
 * Supplies wizard answers from memory: a test fills in public fields and hands the object over as
 * the interface it implements. The getters return the current field values, so a change made
 * between two calls shows up in the second. Nothing here signals a change.
 */
#pragma once

#include "ui/wizard/StepSources.h"

namespace palvorenth::ui::test {

// Plain stand-ins for the three wizard steps the dashboard reads from.
class FixedConnectionSource : public ConnectionSource {
public:
    ConnectionConfig source;
    ConnectionConfig target;
    ConnectionConfig getSourceConfig() const override { return source; }
    ConnectionConfig getTargetConfig() const override { return target; }
    // Only the target decides the type; the source's is not consulted. A target without a type
    // gives ORACLE, even if the source has one set.
    DatabaseType getSelectedDatabaseType() const override {
        return target.getDatabaseType().value_or(DatabaseType(DatabaseType::ORACLE));
    }
};

class FixedSchemaSource : public SchemaSelectionSource {
public:
    ConflictMode conflictMode = ConflictMode::DROP_AND_RECREATE;
    VarcharSemantics varcharSemantics = VarcharSemantics::CHAR;
    bool structure = true;
    bool data = true;
    bool views = false;
    bool sequences = false;
    bool triggers = false;
    bool routines = false;
    // Feeds the selected list, the loaded list and hasSelectedTables() alike, so these three
    // cannot disagree, and a loaded but unselected table cannot be expressed.
    QList<TableMetadata> tables;
    // Unset by default, which differs from a set but empty list. The flags above are independent:
    // turning views on leaves this list unset until the test assigns it.
    std::optional<QStringList> viewList;
    std::optional<QStringList> sequenceList;
    std::optional<QStringList> triggerList;
    std::optional<QStringList> routineList;

    ConflictMode getConflictMode() const override { return conflictMode; }
    VarcharSemantics getVarcharSemantics() const override { return varcharSemantics; }
    bool isCopyStructure() const override { return structure; }
    bool isCopyData() const override { return data; }
    bool isCopyViews() const override { return views; }
    bool isCopySequences() const override { return sequences; }
    bool isCopyTriggers() const override { return triggers; }
    bool isCopyRoutines() const override { return routines; }
    QString getExcludeTablePatterns() const override { return {}; }
    QList<TableMetadata> getSelectedTables() const override { return tables; }
    QList<TableMetadata> getAllLoadedTables() const override { return tables; }
    bool hasSelectedTables() const override { return !tables.isEmpty(); }
    std::optional<QStringList> getSelectedViews() const override { return viewList; }
    std::optional<QStringList> getSelectedSequences() const override { return sequenceList; }
    std::optional<QStringList> getSelectedTriggers() const override { return triggerList; }
    std::optional<QStringList> getSelectedRoutines() const override { return routineList; }
};

class FixedRuleSource : public RuleSource {
public:
    FilterRuleProfile profile;
    // Hands back the stored profile unchanged, so rules must be placed in the field beforehand.
    FilterRuleProfile buildProfileFromUI() const override { return profile; }
};

} // namespace palvorenth::ui::test
