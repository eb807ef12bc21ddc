#pragma once

#include "EngineSchemaFixture.h"
#include "engine/CopyEngine.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyRunServices.h"
#include "engine/CopyTaskConfig.h"
#include "engine/ErrorResolutionHandler.h"
#include "metadata/SchemaExtractor.h"

#include <QMutex>
#include <functional>
#include <memory>

namespace palvorenth::test {

// A copy-engine test that runs whole tasks between its source and target schemas: a task of the source's
// tables alone (no views, sequences, triggers or routines), run to its end with every event kept and shown
// to the test as it comes (on the engine's thread, so waiting there holds the run). Every error question is
// answered "ignore"; the engine stays in m_engine for its failures and rerun profile.
template <typename Base> class EngineRunFixture : public EngineSchemaFixture<Base> {
protected:
    struct IgnoreEverything : ErrorResolutionHandler {
        ErrorResolution resolveError(const FailedObjectEntry &) override { return ErrorResolution::IGNORE; }
    };

    CopyTaskConfig tablesOnlyTask(ConflictMode mode) {
        CopyTaskConfig t;
        t.setSourceConfig(this->config(this->m_source));
        t.setTargetConfig(this->config(this->m_target));
        t.setConflictMode(mode);
        t.setCopyViews(false);
        t.setCopySequences(false);
        t.setCopyTriggers(false);
        t.setCopyProcedures(false);
        t.setOriginProfileFile(this->m_folder.filePath(QStringLiteral("origin.quorel")));
        auto source = this->open(t.getSourceConfig());
        t.setSelectedTables(SchemaExtractor::extractTables(*source, t.getSourceConfig()));
        return t;
    }

    QList<CopyProgressEvent> runToEnd(const CopyTaskConfig &t,
                                      const std::function<void(const CopyProgressEvent &)> &onEvent = {}) {
        QMutex lock;
        QList<CopyProgressEvent> events;
        m_engine = CopyEngineFactory::createEngine(
            &t,
            [&](const CopyProgressEvent &e) {
                {
                    const QMutexLocker l(&lock);
                    events.append(e);
                }
                if (onEvent)
                    onEvent(e);
            },
            std::make_shared<IgnoreEverything>(), CopyRunServices::standard());
        m_engine->run();
        return events;
    }

    std::unique_ptr<CopyEngine> m_engine;
};

} // namespace palvorenth::test
