#pragma once

#include "model/ConflictMode.h"
#include "model/ConnectionConfig.h"
#include "model/DatabaseType.h"
#include "model/RowErrorMode.h"
#include "model/VarcharSemantics.h"
#include "rule/FilterRuleProfile.h"

#include <QDateTime>
#include <QStringList>
#include <memory>
#include <optional>

namespace palvorenth {

// A whole copy task as saved in a profile file: both connections, the schema options, the selected objects
// and the filter rules. Plain record; a null QString stands for an absent text.
class FullProfileConfig {
public:
    // Creation and modification dates start as the same instant, because the second is initialised
    // from the first.
    FullProfileConfig();

    const QString &getProfileName() const { return m_profileName; }
    void setProfileName(const QString &name) { m_profileName = name; }
    const QString &getDescription() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }
    // Local date and time without a zone; an invalid QDateTime is an absent one.
    const QDateTime &getCreatedDate() const { return m_createdDate; }
    void setCreatedDate(const QDateTime &date) { m_createdDate = date; }
    const QDateTime &getLastModifiedDate() const { return m_lastModifiedDate; }
    void setLastModifiedDate(const QDateTime &date) { m_lastModifiedDate = date; }

    // Engine of both connections; absent only when set so.
    std::optional<DatabaseType> getDatabaseType() const { return m_databaseType; }
    // Leaves the engines inside the source and target configs as they are; a caller that changes
    // the engine must set those as well.
    void setDatabaseType(std::optional<DatabaseType> type) { m_databaseType = type; }
    const ConnectionConfig &getSourceConfig() const { return m_sourceConfig; }
    // Gives access for changing single fields in place, such as filling in a password after
    // loading. The reference is valid only as long as this profile lives.
    ConnectionConfig &sourceConfig() { return m_sourceConfig; }
    void setSourceConfig(const ConnectionConfig &config) { m_sourceConfig = config; }
    const ConnectionConfig &getTargetConfig() const { return m_targetConfig; }
    ConnectionConfig &targetConfig() { return m_targetConfig; }
    void setTargetConfig(const ConnectionConfig &config) { m_targetConfig = config; }

    ConflictMode getConflictMode() const { return m_conflictMode; }
    void setConflictMode(ConflictMode mode) { m_conflictMode = mode; }
    // What a row the target refuses costs: the rest of its table (TABLE) or only itself (SKIP).
    RowErrorMode getRowErrorMode() const { return m_rowErrorMode; }
    void setRowErrorMode(RowErrorMode mode) { m_rowErrorMode = mode; }
    // How many workers copy the rows at once (<Jobs>, written only when it is not 1).
    int getJobs() const { return m_jobs; }
    static constexpr int MAX_JOBS = 16;
    void setJobs(int jobs) { m_jobs = jobs; }
    VarcharSemantics getVarcharSemantics() const { return m_varcharSemantics; }
    void setVarcharSemantics(VarcharSemantics semantics) { m_varcharSemantics = semantics; }

    // See CopyTaskConfig::isAllowDependents.
    bool isAllowDependents() const { return m_allowDependents; }
    void setAllowDependents(bool value) { m_allowDependents = value; }
    bool isCopyStructure() const { return m_copyStructure; }
    void setCopyStructure(bool value) { m_copyStructure = value; }
    bool isCopyData() const { return m_copyData; }
    void setCopyData(bool value) { m_copyData = value; }
    bool isCopyViews() const { return m_copyViews; }
    void setCopyViews(bool value) { m_copyViews = value; }
    bool isCopySequences() const { return m_copySequences; }
    void setCopySequences(bool value) { m_copySequences = value; }
    bool isCopyTriggers() const { return m_copyTriggers; }
    void setCopyTriggers(bool value) { m_copyTriggers = value; }
    bool isCopyRoutines() const { return m_copyRoutines; }
    void setCopyRoutines(bool value) { m_copyRoutines = value; }

    // The setters turn absent (null) values into empty ones.
    const QString &getExcludeTablePatterns() const { return m_excludeTablePatterns; }
    void setExcludeTablePatterns(const QString &patterns);
    const QStringList &getSelectedTableNames() const { return m_selectedTableNames; }
    void setSelectedTableNames(const QStringList &names) { m_selectedTableNames = names; }
    const QStringList &getSelectedViews() const { return m_selectedViews; }
    void setSelectedViews(const QStringList &names) { m_selectedViews = names; }
    const QStringList &getSelectedSequences() const { return m_selectedSequences; }
    void setSelectedSequences(const QStringList &names) { m_selectedSequences = names; }
    const QStringList &getSelectedTriggers() const { return m_selectedTriggers; }
    void setSelectedTriggers(const QStringList &names) { m_selectedTriggers = names; }
    const QStringList &getSelectedRoutines() const { return m_selectedRoutines; }
    void setSelectedRoutines(const QStringList &names) { m_selectedRoutines = names; }
    // For a rerun profile: the selected tables that the run it repairs created (their indexes and keys are
    // still owed), and every table that run copied (what the keys of the tables rerun may reference).
    const QStringList &getTablesCreatedEarlier() const { return m_tablesCreatedEarlier; }
    void setTablesCreatedEarlier(const QStringList &names) { m_tablesCreatedEarlier = names; }
    const QStringList &getTablesCopiedEarlier() const { return m_tablesCopiedEarlier; }
    void setTablesCopiedEarlier(const QStringList &names) { m_tablesCopiedEarlier = names; }

    // Never null: an absent profile is replaced by a new default one.
    const std::shared_ptr<FilterRuleProfile> &getRuleProfile() const { return m_ruleProfile; }
    // Takes shared ownership, so later changes made through the caller's pointer show up in this
    // profile too.
    void setRuleProfile(std::shared_ptr<FilterRuleProfile> profile);

private:
    QString m_profileName = QStringLiteral("New Replication Profile");
    QString m_description = QStringLiteral("");
    QDateTime m_createdDate;
    QDateTime m_lastModifiedDate;
    std::optional<DatabaseType> m_databaseType = DatabaseType::ORACLE;
    ConnectionConfig m_sourceConfig;
    ConnectionConfig m_targetConfig;
    ConflictMode m_conflictMode = ConflictMode::DROP_AND_RECREATE;
    RowErrorMode m_rowErrorMode = RowErrorMode::TABLE;
    int m_jobs = 1;
    VarcharSemantics m_varcharSemantics = VarcharSemantics::CHAR;
    bool m_copyStructure = true;
    bool m_allowDependents = false;
    bool m_copyData = true;
    bool m_copyViews = true;
    bool m_copySequences = true;
    bool m_copyTriggers = false;
    bool m_copyRoutines = true;
    QString m_excludeTablePatterns = QStringLiteral("");
    QStringList m_selectedTableNames;
    QStringList m_selectedViews;
    QStringList m_selectedSequences;
    QStringList m_selectedTriggers;
    QStringList m_selectedRoutines;
    QStringList m_tablesCreatedEarlier;
    QStringList m_tablesCopiedEarlier;
    std::shared_ptr<FilterRuleProfile> m_ruleProfile;
};

} // namespace palvorenth
