#pragma once

#include "metadata/TableMetadata.h"
#include "model/ConflictMode.h"
#include "model/ConnectionConfig.h"
#include "model/DatabaseType.h"
#include "model/RowErrorMode.h"
#include "model/VarcharSemantics.h"
#include "rule/FilterRuleProfile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace palvorenth::ui {

// What the later wizard steps read from the earlier ones. Each step view implements its source; the rule
// step, the summary and the dashboard take these interfaces instead of the concrete views, so each can be
// built and tested on its own with a plain stand-in.

// The connection step: one engine for both sides and the two sides' settings.
class ConnectionSource {
public:
    virtual ~ConnectionSource() = default;
    virtual ConnectionConfig getSourceConfig() const = 0;
    virtual ConnectionConfig getTargetConfig() const = 0;
    virtual DatabaseType getSelectedDatabaseType() const = 0;
};

// The schema step: the run's options and what the user picked.
class SchemaSelectionSource {
public:
    virtual ~SchemaSelectionSource() = default;
    virtual ConflictMode getConflictMode() const = 0;
    virtual VarcharSemantics getVarcharSemantics() const = 0;
    virtual RowErrorMode getRowErrorMode() const { return RowErrorMode::TABLE; }
    // How many workers copy the rows at once.
    virtual int getJobs() const { return 1; }
    virtual bool isCopyStructure() const = 0;
    virtual bool isCopyData() const = 0;
    virtual bool isCopyViews() const = 0;
    virtual bool isCopySequences() const = 0;
    virtual bool isCopyTriggers() const = 0;
    virtual bool isCopyRoutines() const = 0;
    // The exclusion field, trimmed.
    virtual QString getExcludeTablePatterns() const = 0;
    // Selected rows in load order, rows hidden by the filter included.
    virtual QList<TableMetadata> getSelectedTables() const = 0;
    virtual QList<TableMetadata> getAllLoadedTables() const = 0;
    virtual bool hasSelectedTables() const = 0;
    // No list: that kind was never fetched, and a run copies all of it. An empty list: none of that kind.
    virtual std::optional<QStringList> getSelectedViews() const = 0;
    virtual std::optional<QStringList> getSelectedSequences() const = 0;
    virtual std::optional<QStringList> getSelectedTriggers() const = 0;
    virtual std::optional<QStringList> getSelectedRoutines() const = 0;
};

// The rule step: the filter rules as the user has them on screen.
class RuleSource {
public:
    virtual ~RuleSource() = default;
    virtual FilterRuleProfile buildProfileFromUI() const = 0;
};

} // namespace palvorenth::ui
