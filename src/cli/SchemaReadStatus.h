#pragma once

#include "metadata/SchemaExtractor.h"

#include <QElapsedTimer>

namespace palvorenth::cli {

// Shows where a schema read is ("Reading column metadata 2,400/10,000: orders") on the terminal's status
// line, so a read of thousands of tables visibly moves. Redraws at most every REDRAW_INTERVAL_MS and
// always at the end of a stage; writes nothing when standard error is not a terminal.
class SchemaReadStatus : public SchemaExtractor::SchemaExtractionListener {
public:
    static constexpr qint64 REDRAW_INTERVAL_MS = 100;

    SchemaReadStatus();
    ~SchemaReadStatus() override;

    void onProgress(const QString &stage, int current, int total, const QString &currentName) override;
    void onTableDiscovered(const TableMetadata &table) override { Q_UNUSED(table); }

    // The status text for one progress call, fitted to width columns.
    static QString statusText(const QString &stage, int current, int total, const QString &currentName, int width);

private:
    QElapsedTimer m_clock;
    qint64 m_lastDrawMs = -1;
};

} // namespace palvorenth::cli
