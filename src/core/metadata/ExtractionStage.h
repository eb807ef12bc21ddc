#pragma once

#include <QString>

namespace palvorenth {

// The message keys of the stages a schema extraction reports to its listener.
namespace ExtractionStage {
inline const QString DISCOVERING = QStringLiteral("progress.stage.discovering");
inline const QString COLUMNS = QStringLiteral("progress.stage.columns");
inline const QString CONSTRAINTS = QStringLiteral("progress.stage.constraints");
inline const QString STRUCTURE = QStringLiteral("progress.stage.structure");
} // namespace ExtractionStage

} // namespace palvorenth
