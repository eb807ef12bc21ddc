/*
 * Copies the rows of many tables over several connection pairs while one thread keeps the books.
 * run() plans the tables into m_tables and m_pieces, opens the connections, starts the threads and
 * then serves m_queue until m_workersRunning is 0. A worker takes a piece, and copyRows brackets
 * the copy with pieceStarted and pieceEnded on the coordinator; the last piece of a table leads to
 * tableEnded, which queues the index build. The counters and flags in TableWork change on the
 * coordinator alone and take no lock, while m_piecesMutex and m_indexMutex guard what the workers
 * touch themselves.
 */
#include "engine/ParallelDataPhase.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/TransactionSteps.h"
#include "engine/CoordinatorQueue.h"
#include "engine/CopyCancelledException.h"
#include "engine/CopyPhaseHooks.h"
#include "engine/CopyProgressEvent.h"
#include "engine/CopyTaskConfig.h"
#include "engine/KeyRangeSplitter.h"
#include "engine/TableDataCopier.h"
#include "engine/TablePreparer.h"
#include "engine/WorkerPhaseHooks.h"
#include "logging/Log.h"

#include <thread>

namespace palvorenth {

namespace {

// Leaves the pointer null whether or not close() threw, so a second call does nothing. A failure
// to close is only logged, because it must not hide the error or result the phase ends with.
void closeQuietly(std::unique_ptr<db::Connection> &connection) {
    if (!connection)
        return;
    try {
        connection->close();
    } catch (const std::exception &e) {
        qCWarning(logEngine).noquote() << "Closing a worker's connection failed:" << e.what();
    }
    connection.reset();
}

} // namespace

// Owns both connections. The engine thread opens them before the thread starts and closes them
// after it is joined; in between only the worker's own thread and the calls it waits for on the
// coordinator use them.
struct ParallelDataPhase::Worker {
    int number = 0;
    std::unique_ptr<db::Connection> source;
    std::unique_ptr<db::Connection> target;
    std::thread thread;
};

ParallelDataPhase::ParallelDataPhase(CopyRunState &run, CopyPhaseHooks &engine, EngineCalls calls,
                                     db::Connection &source)
    : m_run(run), m_engine(engine), m_calls(std::move(calls)), m_source(source),
      m_queue(std::make_unique<CoordinatorQueue>()) {}

// Defined here because the header only declares CoordinatorQueue, and unique_ptr needs the
// complete type to delete it.
ParallelDataPhase::~ParallelDataPhase() = default;

// Positions count from 0 and the text from 1: position 2 of 12 tables reads "Copying Data (3/12)".
QString ParallelDataPhase::actionText(const TableWork &work) const {
    return QStringLiteral("Copying Data (%1/%2): %3")
        .arg(work.position + 1)
        .arg(m_tableCount)
        .arg(work.table.getTableName());
}

// Settles a table at once when it is excluded, skipped, refused or empty, and otherwise cuts it
// into row pieces. Excluded and refused tables get no entry in m_tables, so an index into m_tables
// can differ from the table's position in the run.
void ParallelDataPhase::planTable(int position, const TableMetadata &table) {
    const QString &name = table.getTableName();
    if (m_run.excludedTables.contains(name)) {
        // Its failure is recorded where it was left out.
        m_run.tablesWithoutData.removeAll(name);
        ++m_run.completedActions;
        return;
    }
    const RuleEngine::EvaluationResult evaluation = m_run.ruleEvaluator(table);
    TableWork work;
    work.position = position;
    work.table = table;
    work.expectedRows = evaluation.isSkipData() ? 0 : m_calls.expectedRows(table, evaluation);
    if (evaluation.isSkipData()) {
        m_engine.emitEvent(CopyProgressEvent(
            CopyProgressEvent::EventType::TABLE_STARTED, name, position + 1, m_tableCount, 0, 0, m_run.totalCopiedRows,
            QStringLiteral("Table %1/%2 [%3]: %4")
                .arg(position + 1)
                .arg(m_tableCount)
                .arg(name, evaluation.getMatchedReason()),
            nullptr, m_run.progressFraction(m_run.completedActions), actionText(work), m_engine.getFailedObjects()));
        m_engine.emitLog(QStringLiteral("Skipping data for %1 (%2)").arg(name, evaluation.getMatchedReason()));
        m_run.tablesWithoutData.removeAll(name);
        m_run.doneTables.insert(name);
        ++m_run.completedActions;
        // Marked as ended so that a later cancel does not record it as unfinished. Its evaluation
        // stays unset, which is fine because it only gets an index piece and only row pieces read
        // the evaluation.
        work.ended = true;
        m_tables.push_back(std::move(work));
        queueIndexes(static_cast<int>(m_tables.size()) - 1, false);
        return;
    }
    try {
        m_calls.refuseUnsupported(table);
    } catch (...) {
        const FailedObjectEntry entry = m_calls.failureEntry(name, std::current_exception());
        m_run.tablesWithoutData.removeAll(name);
        ++m_run.completedActions;
        // A CANCEL answer is remembered apart from the cancel itself: the planning loop stops on
        // it, no worker is opened, and run() returns normally instead of throwing.
        if (m_engine.handleFailure(entry) == ErrorResolution::CANCEL) {
            m_engine.cancel();
            m_answeredCancel = true;
        }
        return;
    }
    work.evaluation = evaluation;
    // A table empty in the run's snapshot has no rows to read: it starts and ends here, with 0 rows.
    if (m_run.emptyOnSource.contains(name)) {
        // The entry has to be in m_tables before tableEnded runs, because tableEnded works out the
        // table's index from the entry's address.
        m_tables.push_back(std::move(work));
        TableWork &empty = m_tables.back();
        empty.started = true;
        m_engine.emitEvent(CopyProgressEvent(CopyProgressEvent::EventType::TABLE_STARTED, name, position + 1,
                                             m_tableCount, 0, empty.expectedRows, m_run.totalCopiedRows,
                                             QStringLiteral("Table %1/%2 [%3]: %4")
                                                 .arg(position + 1)
                                                 .arg(m_tableCount)
                                                 .arg(name, evaluation.getMatchedReason()),
                                             nullptr, m_run.progressFraction(m_run.completedActions), actionText(empty),
                                             m_engine.getFailedObjects()));
        tableEnded(empty);
        return;
    }
    QStringList ranges{QString()};
    bool overTableRows = false;
    const int jobs = m_run.task.getJobs();
    // Small tables stay whole, as do all tables when there is one job. The key column may be empty
    // here, since a cut by where the rows lie does not need one.
    if (jobs > 1 && table.getEstimatedRowCount() >= m_run.task.getSplitTableRows()) {
        const QString sourceSchema = m_run.task.getSourceConfig().getSchemaName();
        const QString column = KeyRangeSplitter::splitColumn(table);
        try {
            // Where the engine can read a part of a table by where its rows lie, each worker reads only its
            // part; a range of the key may cost every worker a scan of the whole table.
            const QStringList physical = m_run.sourceDialect->physicalRowRanges(m_source, sourceSchema, name, jobs);
            if (physical.size() > 1) {
                ranges = physical;
                overTableRows = true;
                m_engine.emitLog(QStringLiteral("Copying %1 in %2 parts by where its rows lie, at the same time")
                                     .arg(name)
                                     .arg(ranges.size()));
            } else if (!column.isEmpty()) {
                ranges = KeyRangeSplitter::ranges(m_source, *m_run.sourceDialect,
                                                  evaluation.getSelectQuery(m_run.sourceDialect, sourceSchema, table),
                                                  column, jobs);
                if (ranges.size() > 1)
                    m_engine.emitLog(QStringLiteral("Copying %1 in %2 key ranges of %3 at the same time")
                                         .arg(name)
                                         .arg(ranges.size())
                                         .arg(column));
            }
            db::rollbackQuietly(m_source);
        } catch (const db::DbError &e) {
            db::rollbackQuietly(m_source);
            qCDebug(logEngine).noquote()
                << QStringLiteral("Could not cut %1 into ranges, copying it whole: %2").arg(name, e.message());
            ranges = {QString()};
            overTableRows = false;
        }
    }
    // Must equal the number of pieces appended below: the table counts as ended when piecesEnded
    // reaches it. There is at least one range, the empty one, so this is never 0.
    work.pieces = static_cast<int>(ranges.size());
    m_tables.push_back(std::move(work));
    const int tableIndex = static_cast<int>(m_tables.size()) - 1;
    const std::lock_guard lock(m_piecesMutex);
    for (const QString &range : ranges) {
        Piece piece;
        piece.table = tableIndex;
        piece.range = range;
        piece.rangeOverTableRows = overTableRows;
        m_pieces.push_back(piece);
        m_waiting.push_back(static_cast<int>(m_pieces.size()) - 1);
    }
}

// Called while planning and from tableEnded, both on the engine thread. The piece is appended to
// m_pieces and its index to m_waiting under one lock, so a worker can't take an index that has no
// piece yet.
void ParallelDataPhase::queueIndexes(int table, bool first) {
    Piece piece;
    piece.kind = Piece::Kind::INDEXES;
    piece.table = table;
    const std::lock_guard lock(m_piecesMutex);
    m_pieces.push_back(piece);
    // Indexes of a loaded table go before the rows still waiting, so they are built while others copy.
    if (first)
        m_waiting.push_front(static_cast<int>(m_pieces.size()) - 1);
    else
        m_waiting.push_back(static_cast<int>(m_pieces.size()) - 1);
}

// An empty result means nothing is waiting now, and the worker then ends for good. Index pieces
// queued later still find a taker, because the worker whose piece completed the table asks again
// after they were queued.
std::optional<int> ParallelDataPhase::takePiece() {
    const std::lock_guard lock(m_piecesMutex);
    if (m_waiting.empty())
        return std::nullopt;
    const int piece = m_waiting.front();
    m_waiting.pop_front();
    return piece;
}

void ParallelDataPhase::run(QList<TableMetadata> &tables) {
    m_tableCount = static_cast<int>(tables.size());
    for (int i = 0; i < m_tableCount; ++i) {
        m_engine.checkCancellation();
        m_engine.waitIfPaused();
        if (m_answeredCancel)
            break;
        planTable(i, tables[i]);
    }

    // Sized once planning is over. m_tables and m_indexBuilds don't grow after this, so the
    // references that workers and coordinator hold into them stay valid.
    m_indexBuilds.assign(m_tables.size(), IndexBuild::NOT_STARTED);
    m_tableByName.clear();
    for (size_t i = 0; i < m_tables.size(); ++i)
        m_tableByName.insert(m_tables[i].table.getTableName(), static_cast<int>(i));

    // No more workers than pieces of work waiting: a small run opens no connections it has no use for.
    int jobs = std::max(1, m_run.task.getJobs());
    {
        const std::lock_guard lock(m_piecesMutex);
        // With 8 jobs and 3 waiting pieces 3 workers are opened; with none waiting there are no
        // workers and the phase goes straight to its end.
        jobs = std::min(jobs, static_cast<int>(m_waiting.size()));
    }
    std::vector<std::unique_ptr<Worker>> workers;
    // Every connection is opened here, before any worker starts: a side that cannot take them all fails the
    // phase before a row moves.
    const auto closeAll = [&] {
        for (auto &worker : workers) {
            closeQuietly(worker->target);
            closeQuietly(worker->source);
        }
    };
    try {
        for (int i = 0; i < jobs && !m_answeredCancel; ++i) {
            auto worker = std::make_unique<Worker>();
            worker->number = i + 1;
            worker->source = m_calls.openSource(worker->number);
            if (!worker->source)
                break; // no further source session can share the run's snapshot: the others do the work
            worker->target = m_calls.openTarget(worker->number);
            // With auto-commit off, rows and indexes become lasting only through a commit, and the
            // rollbacks in copyRows and buildIndexesOnce have something to undo.
            worker->target->setAutoCommit(false);
            workers.push_back(std::move(worker));
        }
    } catch (...) {
        closeAll();
        throw;
    }

    if (!workers.empty())
        m_engine.emitLog(QStringLiteral("Copying rows with %1 workers").arg(workers.size()));
    // Set before the first thread starts, because a quick worker may post its decrement at once.
    // The decrement runs on this thread, so a plain int will do.
    m_workersRunning = static_cast<int>(workers.size());
    for (auto &worker : workers)
        worker->thread = std::thread([this, &worker = *worker] { work(worker); });
    std::exception_ptr failure;
    try {
        m_queue->runUntil([this] { return m_workersRunning == 0; }, [this] { m_engine.cancel(); });
    } catch (...) {
        // Held back until every thread is joined: destroying a std::thread that is still joinable
        // ends the program, and the workers use this object and their connections to the last.
        failure = std::current_exception();
    }
    for (auto &worker : workers)
        worker->thread.join();
    closeAll();
    if (failure)
        std::rethrow_exception(failure);

    // Runs after the join, so no piece can still report an end while the unfinished tables are
    // recorded.
    if (m_engine.isCancelled()) {
        recordCancelledTables();
        if (!m_answeredCancel)
            throw CopyCancelledException();
    }
}

// Cancellation is checked here between pieces; within a piece it arrives as a
// CopyCancelledException that copyRows catches.
void ParallelDataPhase::work(Worker &worker) {
    try {
        WorkerPhaseHooks hooks(
            m_engine, *m_queue, [this](int piece, qint64 rows) { pieceProgress(piece, rows); }, m_questionOpen);
        while (!m_engine.isCancelled()) {
            const std::optional<int> taken = takePiece();
            if (!taken)
                break;
            Piece piece;
            {
                // Copied under the lock, since the coordinator may append an index piece to
                // m_pieces at the same moment.
                const std::lock_guard lock(m_piecesMutex);
                piece = m_pieces[static_cast<size_t>(*taken)];
            }
            // Progress reported through the hooks carries this index, so it has to be set before
            // the piece's work begins.
            hooks.setPiece(*taken);
            if (piece.kind == Piece::Kind::INDEXES)
                buildIndexes(worker, hooks, piece);
            else
                copyRows(worker, hooks, *taken, piece);
        }
    } catch (...) {
        // Raised again on the coordinator, which stops the other workers.
        m_queue->post([error = std::current_exception()] { std::rethrow_exception(error); });
    }
    // Posted after a failure as well as after a normal end. Without it m_workersRunning would not
    // reach 0 and run() would go on waiting.
    m_queue->post([this] { --m_workersRunning; });
}

void ParallelDataPhase::buildIndexes(Worker &worker, CopyPhaseHooks &hooks, const Piece &piece) {
    buildIndexesOnce(worker, hooks, piece.table);
}

void ParallelDataPhase::buildIndexesOnce(Worker &worker, CopyPhaseHooks &hooks, int tableIndex) {
    // The table's definition is not changed once the workers run.
    const TableMetadata &table = m_tables[static_cast<size_t>(tableIndex)].table;
    // Parents are handled before m_indexMutex is taken, as the mutex can't be locked twice by one
    // thread. A parent that was excluded or refused is not in m_tableByName and is passed over. If
    // a child's piece is taken first, this worker builds the parent and then the child, and the
    // parent's own piece later finds BUILT and returns.
    for (const QString &parent : table.getParentTables()) {
        const auto found = m_tableByName.constFind(parent);
        if (found != m_tableByName.constEnd() && *found != tableIndex)
            buildIndexesOnce(worker, hooks, *found);
    }
    {
        std::unique_lock lock(m_indexMutex);
        IndexBuild &state = m_indexBuilds[static_cast<size_t>(tableIndex)];
        if (state == IndexBuild::BUILDING)
            m_indexBuilt.wait(lock, [&] { return state == IndexBuild::BUILT; });
        if (state == IndexBuild::BUILT)
            return;
        state = IndexBuild::BUILDING;
    }
    // Marks the build as over on every way out, exceptions included, so that waiting workers wake
    // up. It is destroyed after the commit or rollback below, so they go on only once the
    // transaction is settled. A failed build is marked BUILT too: it is not tried again and its
    // children still get their turn.
    struct Built {
        ParallelDataPhase &phase;
        int table;
        ~Built() {
            {
                const std::lock_guard lock(phase.m_indexMutex);
                phase.m_indexBuilds[static_cast<size_t>(table)] = IndexBuild::BUILT;
            }
            phase.m_indexBuilt.notify_all();
        }
    } built{*this, tableIndex};
    try {
        TablePreparer::createIndexes(m_run, hooks, worker.source.get(), *worker.target, *m_run.targetDialect,
                                     m_run.task.getTargetConfig().getSchemaName(), table);
        db::commitIfManual(*worker.target);
    } catch (const std::exception &e) {
        db::rollbackQuietly(*worker.target);
        hooks.emitLog(QStringLiteral("Warning: the indexes of %1 were not built: %2")
                          .arg(table.getTableName(), QString::fromUtf8(e.what())));
    }
}

// Copies one piece and reports its end whatever happened. The figures go into a load of the
// piece's own, so pieces of one table running at the same time don't mix their counts.
void ParallelDataPhase::copyRows(Worker &worker, CopyPhaseHooks &hooks, int pieceIndex, const Piece &piece) {
    const TableWork &work = m_tables[static_cast<size_t>(piece.table)];
    // A copy of its own: the copy notes the target's generated columns in it.
    TableMetadata table = work.table;
    CopyRunState::TableLoad load;
    std::exception_ptr error;
    bool cancelled = false;
    try {
        // The target session is set up for the table's rows on the coordinator, which knows the run's state.
        m_queue->ask<void>([&] { pieceStarted(pieceIndex, *worker.target); });
        TableDataCopier copier(m_run, load, hooks, *worker.source, *worker.target, *m_run.sourceDialect,
                               *m_run.targetDialect);
        copier.setRowRange(piece.range, piece.rangeOverTableRows);
        copier.copy(table, *work.evaluation, m_run.task.getTargetConfig().getSchemaName(), work.position + 1,
                    m_tableCount, 0, 0.0);
        db::commitIfManual(*worker.target);
    } catch (const CopyCancelledException &) {
        cancelled = true;
    } catch (...) {
        error = std::current_exception();
    }
    // Drops only the batch still open; those committed before stay and are counted in load.
    if (cancelled || error)
        db::rollbackQuietly(*worker.target);
    // Waits for the coordinator, as the lambda refers to locals of this call. When this was the
    // table's last piece, its index piece is already queued once the wait is over, and this worker
    // can take it next.
    m_queue->ask<void>([&] { pieceEnded(pieceIndex, load, error, cancelled); });
}

void ParallelDataPhase::pieceStarted(int piece, db::Connection &target) {
    TableWork &work = m_tables[static_cast<size_t>(m_pieces[static_cast<size_t>(piece)].table)];
    // Done for each piece, because each may run on another worker's session. The TABLE_STARTED
    // event below goes out once per table, with its first piece.
    m_calls.prepareSessionForLoad(target, work.table);
    if (work.started)
        return;
    work.started = true;
    const QString &name = work.table.getTableName();
    m_engine.emitEvent(CopyProgressEvent(CopyProgressEvent::EventType::TABLE_STARTED, name, work.position + 1,
                                         m_tableCount, 0, work.expectedRows, m_run.totalCopiedRows + m_rowsInFlight,
                                         QStringLiteral("Table %1/%2 [%3]: %4")
                                             .arg(work.position + 1)
                                             .arg(m_tableCount)
                                             .arg(name, work.evaluation->getMatchedReason()),
                                         nullptr, m_run.progressFraction(m_run.completedActions), actionText(work),
                                         m_engine.getFailedObjects()));
}

void ParallelDataPhase::pieceProgress(int piece, qint64 rows) {
    TableWork &work = m_tables[static_cast<size_t>(m_pieces[static_cast<size_t>(piece)].table)];
    // The reported figure is the piece's running total, so only the growth is added. Reports of
    // 500 and then 1200 add 500 and 700. A piece not seen before starts from 0.
    qint64 &reported = m_reportedRows[piece];
    const qint64 delta = rows - reported;
    reported = rows;
    work.rowsInFlight += delta;
    m_rowsInFlight += delta;
    const qint64 tableRows = work.committedRows + work.rowsInFlight;
    m_engine.emitEvent(CopyProgressEvent(
        CopyProgressEvent::EventType::TABLE_PROGRESS, work.table.getTableName(), work.position + 1, m_tableCount,
        tableRows, work.expectedRows, m_run.totalCopiedRows + m_rowsInFlight,
        QStringLiteral("Copied %1 rows...").arg(tableRows), nullptr, m_run.progressFraction(m_run.completedActions),
        actionText(work), m_engine.getFailedObjects()));
}

void ParallelDataPhase::pieceEnded(int piece, const CopyRunState::TableLoad &load, std::exception_ptr error,
                                   bool cancelled) {
    TableWork &work = m_tables[static_cast<size_t>(m_pieces[static_cast<size_t>(piece)].table)];
    // The piece's rows in flight become the committed rows it ended with.
    const qint64 reported = m_reportedRows.take(piece);
    work.rowsInFlight -= reported;
    // The phase-wide figure keeps the committed rows of tables not yet ended, while the table's
    // own moves them to committedRows. With 1200 reported and 1000 committed, work.rowsInFlight
    // drops by 1200, m_rowsInFlight by 200, and committedRows grows by 1000.
    m_rowsInFlight += load.rowsCommitted - reported;
    work.committedRows += load.rowsCommitted;
    work.refusedRows += load.rowsRefused;
    if (!load.rejectFile.isEmpty())
        work.rejectFile = load.rejectFile;
    // The first error stands for the table. Its other pieces go on, and the question is asked
    // once, when all have ended.
    if (error && !work.error)
        work.error = error;
    if (cancelled)
        work.cancelled = true;
    ++work.piecesEnded;
    // A table with a cancelled piece is left open on purpose: recordCancelledTables picks it up
    // after the workers have stopped.
    if (work.piecesEnded == work.pieces && !work.cancelled)
        tableEnded(work);
}

void ParallelDataPhase::tableEnded(TableWork &work) {
    work.ended = true;
    // These rows leave the in-flight figure here and join totalCopiedRows below, so the sum of
    // both shown in the events does not count them twice.
    m_rowsInFlight -= work.committedRows;
    const QString &name = work.table.getTableName();
    // Filled before the calls below, which find the table's figures in the run's tableLoad.
    m_run.tableLoad.expectedRows = work.expectedRows;
    m_run.tableLoad.rowsCommitted = work.committedRows;
    m_run.tableLoad.rowsRefused = work.refusedRows;
    m_run.tableLoad.rejectFile = work.rejectFile;
    m_run.loadedTables.insert(name);
    m_run.tablesWithoutData.removeAll(name);
    if (work.error) {
        const FailedObjectEntry entry = m_calls.failureEntry(name, work.error);
        // The batches sent before the failure stay committed on the target.
        m_run.totalCopiedRows += work.committedRows;
        if (work.committedRows > 0)
            m_run.partlyLoadedTables.insert(name);
        ++m_run.completedActions;
        // One question at a time; the other workers wait at their next batch until it is answered.
        m_questionOpen.store(true);
        const ErrorResolution answer = m_engine.handleFailure(entry);
        m_questionOpen.store(false);
        if (answer == ErrorResolution::CANCEL) {
            m_engine.cancel();
            m_answeredCancel = true;
        }
        // A failed table queues no index piece and sends no TABLE_COMPLETED event.
        return;
    }
    m_run.totalCopiedRows += work.committedRows;
    // A load that put no row there and refused none left the table as empty as it was.
    if (work.committedRows == 0 && work.refusedRows == 0)
        m_run.loadedTables.remove(name);
    // The subtraction gives the table's index, which holds only because work is an element of
    // m_tables.
    queueIndexes(static_cast<int>(&work - m_tables.data()), true);
    if (work.refusedRows > 0) {
        // Copied with refused rows: a failure of the table's own, not a table done.
        m_calls.recordRefusedRowsOutcome(name, work.committedRows);
        if (work.committedRows > 0)
            m_run.partlyLoadedTables.insert(name);
    } else {
        m_run.doneTables.insert(name);
    }
    const QString refused =
        work.refusedRows > 0 ? QStringLiteral(", %1 rows refused").arg(work.refusedRows) : QString();
    m_engine.emitEvent(CopyProgressEvent(
        CopyProgressEvent::EventType::TABLE_COMPLETED, name, work.position + 1, m_tableCount, work.committedRows,
        work.expectedRows, m_run.totalCopiedRows + m_rowsInFlight,
        QStringLiteral("Completed [%1] (%2 rows copied%3)").arg(name).arg(work.committedRows).arg(refused), nullptr,
        m_run.progressFraction(m_run.completedActions + 1), actionText(work), m_engine.getFailedObjects()));
    ++m_run.completedActions;
}

void ParallelDataPhase::recordCancelledTables() {
    // Every table a worker had begun and not finished: its committed batches stay and count, and it is left
    // for the rerun. The tables no worker began stay among the tables without data.
    for (TableWork &work : m_tables) {
        // Takes in a split table of which only some pieces ended, say 2 of 4 before the cancel.
        // Skipped, failed and completed tables are already marked as ended.
        if (work.ended || !work.started)
            continue;
        work.ended = true;
        m_run.tableLoad.rowsCommitted = work.committedRows;
        m_run.loadedTables.insert(work.table.getTableName());
        m_calls.recordCancelledInTable(work.table.getTableName());
        ++m_run.completedActions;
    }
}

} // namespace palvorenth
