#pragma once

#include "engine/CopyRunState.h"
#include "metadata/TableMetadata.h"
#include "model/FailedObjectEntry.h"
#include "rule/RuleEngine.h"

#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace palvorenth {

namespace db {
class Connection;
}
class CopyPhaseHooks;
class CoordinatorQueue;

// The data phase with several workers. Each worker has a source and a target connection of its own and
// takes pieces of work one after another: a whole table, one key range of a big table, or (once a
// table's rows are in) the table's indexes, which thus overlap with the other tables' copy. The calling
// (engine) thread coordinates: it hands out the work, turns the workers' figures into each table's events,
// records each table's outcome in the run's state and asks about failures one at a time while the other
// workers wait at their next batch. Every batch is committed whole or not at all, as with one worker.
class ParallelDataPhase {
public:
    // What the phase needs from the engine that runs it.
    struct EngineCalls {
        // The worker's connections, opened on the engine thread: the source read-only, the target with
        // the run's session settings.
        std::function<std::unique_ptr<db::Connection>(int worker)> openSource;
        std::function<std::unique_ptr<db::Connection>(int worker)> openTarget;
        // Called before a table's rows go to a worker's target session.
        std::function<void(db::Connection &target, const TableMetadata &table)> prepareSessionForLoad;
        // Throws for a table that cannot be copied faithfully.
        std::function<void(const TableMetadata &table)> refuseUnsupported;
        std::function<qint64(const TableMetadata &, const RuleEngine::EvaluationResult &)> expectedRows;
        std::function<FailedObjectEntry(const QString &table, std::exception_ptr error)> failureEntry;
        // With the run's tableLoad set to the table's figures: its outcome with refused rows, and its stop
        // by a cancel.
        std::function<void(const QString &table, qint64 copiedRows)> recordRefusedRowsOutcome;
        std::function<void(const QString &table)> recordCancelledInTable;
    };

    ParallelDataPhase(CopyRunState &run, CopyPhaseHooks &engine, EngineCalls calls, db::Connection &source);
    ~ParallelDataPhase();
    ParallelDataPhase(const ParallelDataPhase &) = delete;
    ParallelDataPhase &operator=(const ParallelDataPhase &) = delete;

    // Copies the tables' rows with the task's number of workers. Raises CopyCancelledException when the run
    // was cancelled (the tables being copied are recorded as not finished); returns normally after a CANCEL
    // answer, with the run cancelled.
    void run(QList<TableMetadata> &tables);

private:
    struct TableWork {
        int position = 0;
        TableMetadata table;
        std::optional<RuleEngine::EvaluationResult> evaluation;
        qint64 expectedRows = 0;
        int pieces = 0;
        int piecesEnded = 0;
        bool started = false;
        qint64 committedRows = 0;
        qint64 rowsInFlight = 0;
        qint64 refusedRows = 0;
        QString rejectFile;
        std::exception_ptr error;
        bool cancelled = false;
        bool ended = false;
    };
    struct Piece {
        enum class Kind { ROWS, INDEXES } kind = Kind::ROWS;
        int table = 0;
        QString range;
        bool rangeOverTableRows = false;
    };
    struct Worker;

    void planTable(int position, const TableMetadata &table);
    // A worker's thread: takes pieces until none is left or the run is cancelled.
    void work(Worker &worker);
    void buildIndexes(Worker &worker, CopyPhaseHooks &hooks, const Piece &piece);
    // Builds the table's indexes once, after those of its parents in the run: a partition's index is
    // attached to its parent's partitioned index, which must exist first. Indexes another worker is
    // building are waited for; those no worker has taken yet are built here.
    void buildIndexesOnce(Worker &worker, CopyPhaseHooks &hooks, int table);
    void copyRows(Worker &worker, CopyPhaseHooks &hooks, int pieceIndex, const Piece &piece);
    std::optional<int> takePiece();
    void queueIndexes(int table, bool first);
    // Coordinator side: a piece starts, reports progress, ends.
    void pieceStarted(int piece, db::Connection &target);
    void pieceProgress(int piece, qint64 rows);
    void pieceEnded(int piece, const CopyRunState::TableLoad &load, std::exception_ptr error, bool cancelled);
    void tableEnded(TableWork &work);
    void recordCancelledTables();
    QString actionText(const TableWork &work) const;

    CopyRunState &m_run;
    CopyPhaseHooks &m_engine;
    EngineCalls m_calls;
    db::Connection &m_source;
    std::unique_ptr<CoordinatorQueue> m_queue;
    std::vector<TableWork> m_tables;
    std::deque<Piece> m_pieces; // by index; only appended to while the workers run
    std::mutex m_piecesMutex;
    QHash<int, qint64> m_reportedRows; // the rows each running piece last reported; coordinator only
    std::deque<int> m_waiting;         // pieces not yet taken, guarded by m_piecesMutex
    // Each table's index build, by table; guarded by m_indexMutex.
    enum class IndexBuild { NOT_STARTED, BUILDING, BUILT };
    std::vector<IndexBuild> m_indexBuilds;
    QHash<QString, int> m_tableByName; // filled before the workers start
    std::mutex m_indexMutex;
    std::condition_variable m_indexBuilt;
    std::atomic<bool> m_questionOpen{false};
    bool m_answeredCancel = false;
    qint64 m_rowsInFlight = 0;
    int m_tableCount = 0;
    int m_workersRunning = 0;
};

} // namespace palvorenth
