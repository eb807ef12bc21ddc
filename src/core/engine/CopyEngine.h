#pragma once

#include "model/ConstraintNotRevalidated.h"
#include "model/FailedObjectEntry.h"
#include "model/ForeignKeyLeftOut.h"
#include "model/ForeignKeyOrphans.h"

#include <QList>
#include <QString>

namespace palvorenth {

// One copy run from a source to a target database. run() works on the calling thread; cancel, setPaused,
// isPaused and getFailedObjects may be called from any other thread meanwhile.
class CopyEngine {
public:
    CopyEngine() = default;
    CopyEngine(const CopyEngine &) = delete;
    CopyEngine &operator=(const CopyEngine &) = delete;
    virtual ~CopyEngine() = default;

    // Performs the whole run and returns when it has ended; ordinary failures end in the final event, never
    // in an exception.
    virtual void run() = 0;
    virtual void cancel() = 0;
    virtual void setPaused(bool paused) = 0;
    virtual bool isPaused() const = 0;
    // A copy of the failures recorded so far, in recording order.
    virtual QList<FailedObjectEntry> getFailedObjects() const = 0;
    // Null until the run has written the file.
    virtual QString getAutoSavedRerunProfileFile() const = 0;
    virtual QString getAutoSavedErrorReportFile() const = 0;
    // The foreign keys found with orphan rows after the data phase, in the order found. Default: none.
    virtual QList<ForeignKeyOrphans> getForeignKeyOrphans() const { return {}; }
    // The foreign keys not created because their parent table is not part of the copy. Default: none.
    virtual QList<ForeignKeyLeftOut> getForeignKeysLeftOut() const { return {}; }
    // The script that puts back the target's triggers and constraints, kept when the run could not do it
    // itself (the target was lost); null otherwise. Default: none.
    virtual QString getRecoveryScriptFile() const { return {}; }
    // While the run has the target's triggers or constraints switched off: the script that would put them
    // back should the process end now; null otherwise. Callable from any thread. Default: none.
    virtual QString getPendingRecoveryScriptFile() const { return {}; }
    // Constraints switched off for the load that could not be checked again over the target's rows.
    virtual QList<ConstraintNotRevalidated> getConstraintsNotRevalidated() const { return {}; }
    // Rows the target refused and the run left out (written to the tables' reject files). Default: none.
    virtual qint64 getRefusedRowCount() const { return 0; }
};

} // namespace palvorenth
