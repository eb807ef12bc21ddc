#pragma once

#include "metadata/TableMetadata.h"
#include "model/ConflictMode.h"
#include "model/ConnectionConfig.h"
#include "model/RowErrorMode.h"
#include "model/VarcharSemantics.h"
#include "profile/FullProfileConfig.h"
#include "rule/FilterRuleProfile.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <optional>

namespace palvorenth {

class SourceSnapshot;

// The complete description of one copy run, assembled just before the run and handed to the copy engine.
class CopyTaskConfig {
public:
    const ConnectionConfig &getSourceConfig() const { return m_sourceConfig; }
    void setSourceConfig(const ConnectionConfig &config) { m_sourceConfig = config; }
    const ConnectionConfig &getTargetConfig() const { return m_targetConfig; }
    void setTargetConfig(const ConnectionConfig &config) { m_targetConfig = config; }
    ConflictMode getConflictMode() const { return m_conflictMode; }
    void setConflictMode(ConflictMode mode) { m_conflictMode = mode; }
    VarcharSemantics getVarcharSemantics() const { return m_varcharSemantics; }
    void setVarcharSemantics(VarcharSemantics semantics) { m_varcharSemantics = semantics; }

    // Null means copy all rows of every table.
    const std::shared_ptr<FilterRuleProfile> &getRuleProfile() const { return m_ruleProfile; }
    void setRuleProfile(std::shared_ptr<FilterRuleProfile> profile) { m_ruleProfile = std::move(profile); }

    // The tables to copy; absent or empty means none.
    const std::optional<QList<TableMetadata>> &getSelectedTables() const { return m_selectedTables; }
    void setSelectedTables(const std::optional<QList<TableMetadata>> &tables) { m_selectedTables = tables; }

    bool isCopySchemaStructures() const { return m_copySchemaStructures; }
    void setCopySchemaStructures(bool value) { m_copySchemaStructures = value; }
    bool isCopyData() const { return m_copyData; }
    void setCopyData(bool value) { m_copyData = value; }
    bool isCopyViews() const { return m_copyViews; }
    void setCopyViews(bool value) { m_copyViews = value; }
    bool isCopySequences() const { return m_copySequences; }
    void setCopySequences(bool value) { m_copySequences = value; }
    bool isCopyTriggers() const { return m_copyTriggers; }
    void setCopyTriggers(bool value) { m_copyTriggers = value; }
    bool isCopyProcedures() const { return m_copyProcedures; }
    void setCopyProcedures(bool value) { m_copyProcedures = value; }

    // Absent means "every object of that kind in the source schema" (the wizard never fetched that kind);
    // an empty list copies none. The setters keep that difference: an absent list stays absent.
    const std::optional<QStringList> &getSelectedViews() const { return m_selectedViews; }
    void setSelectedViews(const std::optional<QStringList> &names) { m_selectedViews = names; }
    const std::optional<QStringList> &getSelectedSequences() const { return m_selectedSequences; }
    void setSelectedSequences(const std::optional<QStringList> &names) { m_selectedSequences = names; }
    const std::optional<QStringList> &getSelectedTriggers() const { return m_selectedTriggers; }
    void setSelectedTriggers(const std::optional<QStringList> &names) { m_selectedTriggers = names; }
    const std::optional<QStringList> &getSelectedRoutines() const { return m_selectedRoutines; }
    void setSelectedRoutines(const std::optional<QStringList> &names) { m_selectedRoutines = names; }

    // Selected table names the source schema does not have: each becomes a failure of the run.
    const QStringList &getMissingTables() const { return m_missingTables; }
    void setMissingTables(const QStringList &names) { m_missingTables = names; }

    // What a refused row costs: the rest of its table (TABLE) or only itself (SKIP).
    RowErrorMode getRowErrorMode() const { return m_rowErrorMode; }
    void setRowErrorMode(RowErrorMode mode) { m_rowErrorMode = mode; }
    // Rows a filtered table is known to deliver under a WHERE clause (from a dry-run count), by table name.
    // A count stands only for the clause it was made with.
    struct KnownRowCount {
        QString whereClause;
        qint64 rows = 0;
    };
    const QHash<QString, KnownRowCount> &getKnownRowCounts() const { return m_knownRowCounts; }
    void setKnownRowCounts(const QHash<QString, KnownRowCount> &counts) { m_knownRowCounts = counts; }
    // Whether the run may go on when objects outside it (other tables' foreign keys, views) rest on tables it
    // empties or drops: they are then emptied or dropped with them where the engine cascades, and left as they
    // are where it does not. Off, the run stops before touching the target and names them.
    bool isAllowDependents() const { return m_allowDependents; }
    void setAllowDependents(bool value) { m_allowDependents = value; }

    // A rerun's knowledge of the run it repairs (see FullProfileConfig): selected tables that run created,
    // whose indexes and keys this run builds as for tables of its own, and the tables it copied, which the
    // keys it adds may reference.
    const QStringList &getTablesCreatedEarlier() const { return m_tablesCreatedEarlier; }
    void setTablesCreatedEarlier(const QStringList &names) { m_tablesCreatedEarlier = names; }
    const QStringList &getTablesCopiedEarlier() const { return m_tablesCopiedEarlier; }
    void setTablesCopiedEarlier(const QStringList &names) { m_tablesCopiedEarlier = names; }

    // Rows per committed batch. Unless a size was set, the engine may give a large table larger batches
    // where the target's driver takes them in a cheaper way.
    int getBatchSize() const { return m_batchSize; }
    void setBatchSize(int value) {
        m_batchSize = value;
        m_batchSizeSet = true;
    }
    bool isBatchSizeSet() const { return m_batchSizeSet; }
    int getFetchSize() const { return m_fetchSize; }
    void setFetchSize(int value) { m_fetchSize = value; }
    // How many workers copy rows at once, each on a source and a target connection of its own (1: one table
    // after another on the run's own connections).
    int getJobs() const { return m_jobs; }
    static constexpr int MAX_JOBS = FullProfileConfig::MAX_JOBS;
    void setJobs(int value) { m_jobs = value; }
    // With several workers, a table expected to hold at least this many rows is cut into key ranges that
    // the workers copy at the same time.
    qint64 getSplitTableRows() const { return m_splitTableRows; }
    void setSplitTableRows(qint64 value) { m_splitTableRows = value; }

    // The snapshot of the source the task was read from, opened by the caller before it read the schema: the
    // run reads it too, so it copies the state the task was built from. Not kept alive by the task; when
    // it is gone (or was never set) the run opens a snapshot of its own.
    std::shared_ptr<SourceSnapshot> getSourceSnapshot() const { return m_sourceSnapshot.lock(); }
    void setSourceSnapshot(const std::shared_ptr<SourceSnapshot> &snapshot) { m_sourceSnapshot = snapshot; }

    // The profile the task came from, if any.
    const std::optional<FullProfileConfig> &getOriginProfile() const { return m_originProfile; }
    void setOriginProfile(const std::optional<FullProfileConfig> &profile) { m_originProfile = profile; }
    const QString &getOriginProfileFile() const { return m_originProfileFile; }
    void setOriginProfileFile(const QString &path) { m_originProfileFile = path; }

private:
    ConnectionConfig m_sourceConfig;
    ConnectionConfig m_targetConfig;
    ConflictMode m_conflictMode = ConflictMode::DROP_AND_RECREATE;
    VarcharSemantics m_varcharSemantics = VarcharSemantics::CHAR;
    std::shared_ptr<FilterRuleProfile> m_ruleProfile;
    std::optional<QList<TableMetadata>> m_selectedTables;
    bool m_copySchemaStructures = true;
    bool m_copyData = true;
    bool m_copyViews = true;
    bool m_copySequences = true;
    bool m_copyTriggers = true;
    bool m_copyProcedures = true;
    std::optional<QStringList> m_selectedViews;
    std::optional<QStringList> m_selectedSequences;
    std::optional<QStringList> m_selectedTriggers;
    std::optional<QStringList> m_selectedRoutines;
    QStringList m_missingTables;
    RowErrorMode m_rowErrorMode = RowErrorMode::TABLE;
    QHash<QString, KnownRowCount> m_knownRowCounts;
    bool m_allowDependents = false;
    QStringList m_tablesCreatedEarlier;
    QStringList m_tablesCopiedEarlier;
    int m_batchSize = 1000;
    bool m_batchSizeSet = false;
    int m_fetchSize = 1000;
    int m_jobs = 1;
    qint64 m_splitTableRows = 500000;
    std::optional<FullProfileConfig> m_originProfile;
    QString m_originProfileFile;
    std::weak_ptr<SourceSnapshot> m_sourceSnapshot;
};

} // namespace palvorenth
