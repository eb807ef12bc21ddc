/*
 * Checks how a copy run records, announces and answers its failures, and what a progress event
 * carries. Entries built by the failure helper go into a CopyRunReporter, which sends events to a
 * callback and puts the question of how to go on to an ErrorResolutionHandler. ScriptedHandler
 * plays that handler with answers fixed in advance and notes whom it was asked about. The tests
 * then compare the answer returned, the events received and the list of recorded failures.
 */
#include "engine/CopyRunReporter.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace palvorenth;
using Type = CopyProgressEvent::EventType;

namespace {

class ScriptedHandler : public ErrorResolutionHandler {
public:
    explicit ScriptedHandler(QList<ErrorResolution> answers) : m_answers(std::move(answers)) {}
    ErrorResolution resolveError(const FailedObjectEntry &entry) override {
        asked.append(entry.getObjectName());
        // Answers are used up in order, and taking from an empty list is not allowed, so a script
        // must hold at least as many answers as the test expects questions.
        return m_answers.takeFirst();
    }
    QStringList asked;

private:
    QList<ErrorResolution> m_answers;
};

// The phase and the message given here reappear in the announced line, so changing a default also
// changes the texts expected below.
FailedObjectEntry failure(const QString &name, const QString &type = QStringLiteral("VIEW"),
                          const QString &phase = QStringLiteral("OBJECTS")) {
    return FailedObjectEntry(name, type, phase, QStringLiteral("relation missing"), QStringLiteral("42P01"),
                             QStringLiteral("CREATE VIEW ..."), 0);
}

} // namespace

TEST(CopyProgressEventTest, LogAndShortConstructorCarryNoFraction) {
    const auto line = CopyProgressEvent::log(QStringLiteral("hello"));
    EXPECT_EQ(line.getType(), Type::LOG_MESSAGE);
    // -1.0 marks an event without a known fraction, which keeps it apart from 0.0, a run that has
    // just begun.
    EXPECT_EQ(line.getOverallProgress(), -1.0);
    EXPECT_TRUE(line.getCurrentAction().isEmpty());
    EXPECT_TRUE(line.getFailedObjects().isEmpty());
    EXPECT_EQ(line.getCurrentTableIndex() + line.getTotalTables(), 0);
    EXPECT_EQ(line.getCurrentTableCopiedRows() + line.getCurrentTableTotalRows() + line.getOverallCopiedRows(), 0);

    const CopyProgressEvent step(Type::SCHEMA_STEP, QStringLiteral("T"), 1, 3, 0, 0, 0, QStringLiteral("x"), nullptr);
    EXPECT_EQ(step.getOverallProgress(), -1.0);
    EXPECT_TRUE(step.getTimestamp().isValid());

    const CopyProgressEvent failed(Type::FAILED, QString(), 0, 0, 0, 0, 0, QStringLiteral("Execution failed: boom"),
                                   std::make_exception_ptr(std::runtime_error("boom")));
    // The text comes from the exception itself, so the "Execution failed: " prefix of the event's
    // own message is absent.
    EXPECT_EQ(failed.getErrorMessage(), QStringLiteral("boom"));
}

TEST(CopyRunReporterTest, IgnoreAllIsAskedOnceButEveryFailureIsStillRecordedAndAnnounced) {
    auto handler = std::make_shared<ScriptedHandler>(QList<ErrorResolution>{ErrorResolution::IGNORE_ALL});
    QStringList announced;
    CopyRunReporter reporter(
        [&](const CopyProgressEvent &e) {
            if (e.getType() == Type::LOG_MESSAGE) {
                announced.append(e.getMessage());
            }
        },
        handler);

    EXPECT_EQ(reporter.handleFailure(failure(QStringLiteral("v1"))), ErrorResolution::IGNORE);
    // The script held a single answer, so this call must be settled by the remembered choice. The
    // caller is told plain IGNORE, while the standing decision shows in isIgnoreAllErrors().
    EXPECT_EQ(reporter.handleFailure(failure(QStringLiteral("v2"))), ErrorResolution::IGNORE);
    EXPECT_EQ(reporter.handleFailure(failure(QStringLiteral("v3"))), ErrorResolution::IGNORE);

    EXPECT_EQ(handler->asked, QStringList{QStringLiteral("v1")});
    EXPECT_EQ(reporter.getFailedObjects().size(), 3);
    EXPECT_TRUE(reporter.isIgnoreAllErrors());
    EXPECT_EQ(announced, (QStringList{QStringLiteral("❌ ERROR [OBJECTS] v1: relation missing"),
                                      QStringLiteral("❌ ERROR [OBJECTS] v2: relation missing"),
                                      QStringLiteral("❌ ERROR [OBJECTS] v3: relation missing")}));
}

TEST(CopyRunReporterTest, AnswersPassThroughAndNoHandlerMeansIgnore) {
    auto handler =
        std::make_shared<ScriptedHandler>(QList<ErrorResolution>{ErrorResolution::IGNORE, ErrorResolution::CANCEL});
    CopyRunReporter asking(nullptr, handler);
    EXPECT_EQ(asking.handleFailure(failure(QStringLiteral("a"))), ErrorResolution::IGNORE);
    EXPECT_EQ(asking.handleFailure(failure(QStringLiteral("b"))), ErrorResolution::CANCEL);

    // Neither a callback nor a handler is required: failures are still recorded, and the run
    // carries on past each one.
    CopyRunReporter silent(nullptr, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(silent.handleFailure(failure(QString::number(i))), ErrorResolution::IGNORE);
    }
    EXPECT_EQ(silent.getFailedObjects().size(), 3);
}

TEST(CopyRunReporterTest, RecordedIndexFailureIsNeitherAnnouncedNorAsked) {
    auto handler = std::make_shared<ScriptedHandler>(QList<ErrorResolution>{});
    int events = 0;
    CopyRunReporter reporter([&](const CopyProgressEvent &) { ++events; }, handler);
    reporter.recordFailure(failure(QStringLiteral("ix (T)"), QStringLiteral("INDEX"), QStringLiteral("INDEXES")));
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(handler->asked.isEmpty());
    EXPECT_EQ(reporter.getFailedObjects().size(), 1);
}

TEST(CopyRunReporterTest, AnEventKeepsTheFailureListItWasBuiltWith) {
    CopyRunReporter reporter(nullptr, nullptr);
    reporter.handleFailure(failure(QStringLiteral("first")));
    // Built between the two failures, the event must hold its own list: it still counts 1 after
    // the reporter has grown to 2.
    const CopyProgressEvent before(Type::DATA_STEP, QString(), 0, 1, 0, 0, 0, QStringLiteral("x"), nullptr, 0.5,
                                   QStringLiteral("Data Copy Phase"), reporter.getFailedObjects());
    reporter.handleFailure(failure(QStringLiteral("second")));
    EXPECT_EQ(before.getFailedObjects().size(), 1);
    EXPECT_EQ(reporter.getFailedObjects().size(), 2);
}
