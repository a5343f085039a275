// SPDX-License-Identifier: MIT
#include "application/updates/platform_updater.h"

#include "core/utils/completer.h"
#include "domain/errors/update_error.h"
#include "support/manual_clock.h"
#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>

using namespace std::chrono_literals;

namespace {

// Awaiting a signal resumes on a later turn of the event loop; a few turns
// let every coroutine that was woken run as far as it can.
void settle()
{
    // Ten turns is a fixed allowance, not a wait for idle: a chain of coroutines that needs more
    // turns than that would still be unfinished when the test looks at it.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// A route the test steers: each run reports the phases it is given and
// then waits until the test finishes it, with a phase or an error.
class SteeredRoute : public UpdateRoute {
public:
    QCoro::Task<UpdatePhase> run(UpdateRouteListener &listener) override
    {
        ++runs;
        for (UpdatePhase phase : reportPhases)
            listener.onUpdatePhase(phase);
        // 50 of 200 bytes is the quarter that the progress test expects back as 0.25.
        if (reportProgress)
            listener.onDownloadProgress(50, 200);
        // The completer is shared between this coroutine and the test. A later run replaces
        // pending, and the local pointer then still keeps alive the one this run waits on. finish
        // and fail reach the latest run only.
        auto finish = std::make_shared<Completer>();
        pending = finish;
        co_await finish->wait();
        co_return outcome;
    }
    bool launchInstalled() override
    {
        ++launches;
        return launchWorks;
    }

    // Needs a run that has begun, since pending is null before that. The outcome is set before
    // completing because run reads it only after it resumes.
    void finish(UpdatePhase phase)
    {
        outcome = phase;
        pending->complete();
        settle();
    }
    // The error leaves run through its co_await, so the outcome field plays no part here.
    void fail(UpdateError error)
    {
        pending->completeWithError(std::make_exception_ptr(error));
        settle();
    }

    std::vector<UpdatePhase> reportPhases;
    bool reportProgress = false;
    UpdatePhase outcome = UpdatePhase::upToDate;
    std::shared_ptr<Completer> pending;
    int runs = 0;
    int launches = 0;
    bool launchWorks = true;
};

// An updater over a steered route, a manual clock, a session stop the test
// finishes and an exit that is only recorded.
struct UpdaterHarness {
    UpdaterHarness()
    {
        // The updater takes ownership of the route, so the plain pointer is taken before the move.
        // It is valid only while the updater lives.
        auto owned = std::make_unique<SteeredRoute>();
        route = owned.get();
        // Both callables capture this, so a harness must stay at the address where it was built.
        updater = std::make_unique<PlatformUpdater>(
            UpdateMechanism::linuxPackage, std::move(owned),
            [this]() -> QCoro::Task<> {
                ++stops;
                co_await stopDone.wait();
            },
            clock, [this](int code) { exits.push_back(code); });
    }

    // Starts a task without waiting for its end. The task object is kept, so a test can leave it
    // suspended, say on the route or on stopDone, and go on steering.
    void run(QCoro::Task<> task)
    {
        tasks.push_back(std::move(task));
        settle();
    }

    // Puts the updater in phase installed through a real check.
    void install()
    {
        run(updater->checkNow());
        route->finish(UpdatePhase::installed);
        // A failed assertion here leaves only install(), and the calling test goes on.
        ASSERT_EQ(updater->phase(), UpdatePhase::installed);
    }

    ManualClock clock;
    SteeredRoute *route = nullptr;
    Completer stopDone;
    int stops = 0;
    std::vector<int> exits;
    // Members are destroyed in reverse order, so the updater goes before the clock, stopDone and
    // the records that it or its callables refer to.
    std::unique_ptr<PlatformUpdater> updater;
    std::deque<QCoro::Task<>> tasks;
};

// With the harness apart from the fixture, a test can build more of them, as the outcome table
// does for each row.
class PlatformUpdaterTest : public testing::Test, public UpdaterHarness { };

TEST_F(PlatformUpdaterTest, ChecksTwentySecondsAfterStartThenHourlyAndStartsOnce)
{
    run(updater->start());
    run(updater->start());
    EXPECT_TRUE(updater->isStarted());
    // One timer for the early check and one for the hourly ones; the second start added none.
    EXPECT_EQ(clock.running(), 2u);

    clock.advance(19s);
    EXPECT_EQ(route->runs, 0);
    clock.advance(1s);
    EXPECT_EQ(route->runs, 1);
    EXPECT_EQ(updater->phase(), UpdatePhase::checking);
    route->finish(UpdatePhase::upToDate);
    EXPECT_EQ(updater->phase(), UpdatePhase::upToDate);

    // 20 s have passed, so this reaches exactly one hour after the start: the hourly timer counts
    // from the start, not from the first check.
    clock.advance(1h - 20s);
    EXPECT_EQ(route->runs, 2);
    route->finish(UpdatePhase::upToDate);
    clock.advance(1h);
    EXPECT_EQ(route->runs, 3);
    // A run left waiting would outlive the test.
    route->finish(UpdatePhase::upToDate);
}

TEST_F(PlatformUpdaterTest, EndsInThePhaseAndMessageOfEachOutcome)
{
    const QString refused = QStringLiteral("The downloaded update failed its signature check, so it was not installed.");
    struct Case {
        const char *name;
        bool interactive;
        // Each row sets either outcome or error, and the loop fails the route when outcome is
        // empty.
        std::optional<UpdatePhase> outcome;
        std::optional<UpdateError> error;
        UpdatePhase phase;
        std::optional<QString> message;
    };
    // An unreachable server is reported only to a user who asked, with the fixed message instead
    // of the error's own text; in the background it ends in idle without a message. A refused
    // update is reported even in the background, in the error's own words.
    const std::vector<Case> cases {
        { "up to date", true, UpdatePhase::upToDate, {}, UpdatePhase::upToDate, {} },
        { "installed in the background", false, UpdatePhase::installed, {}, UpdatePhase::installed, {} },
        { "unreachable, asked", true, {}, UpdateError(UpdateError::Kind::unreachable, QStringLiteral("timeout")),
            UpdatePhase::failed, PlatformUpdater::unreachableMessage },
        { "unreachable, background", false, {}, UpdateError(UpdateError::Kind::unreachable, QStringLiteral("x")),
            UpdatePhase::idle, {} },
        { "refused, background", false, {}, UpdateError(UpdateError::Kind::refused, refused), UpdatePhase::failed,
            refused },
        { "not installed, asked", true, {},
            UpdateError(UpdateError::Kind::notInstalled, QStringLiteral("The update was not installed: no.")),
            UpdatePhase::failed, QStringLiteral("The update was not installed: no.") },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // A new updater for each row, so no phase or message carries over from the row before.
        UpdaterHarness fresh;
        PlatformUpdater &subject = *fresh.updater;
        fresh.run(test.interactive ? subject.checkNow() : subject.backgroundCheck());
        EXPECT_EQ(subject.phase(), UpdatePhase::checking);
        EXPECT_EQ(subject.message(), std::nullopt);
        if (test.outcome)
            fresh.route->finish(*test.outcome);
        else
            fresh.route->fail(*test.error);
        EXPECT_EQ(subject.phase(), test.phase);
        EXPECT_EQ(subject.message(), test.message);
    }
}

TEST_F(PlatformUpdaterTest, BusyPhasesStartNoSecondCheck)
{
    route->reportPhases = { UpdatePhase::downloading };
    route->reportProgress = true;
    run(updater->checkNow());
    EXPECT_EQ(updater->phase(), UpdatePhase::downloading);
    EXPECT_EQ(updater->downloadProgress(), 0.25);
    run(updater->checkNow());
    run(updater->backgroundCheck());
    EXPECT_EQ(route->runs, 1);

    route->finish(UpdatePhase::installed);
    EXPECT_EQ(updater->downloadProgress(), std::nullopt);
    // An installed update waits for its restart; only the user checks again.
    run(updater->backgroundCheck());
    EXPECT_EQ(route->runs, 1);
    // From installed, checkNow reaches the route again, where the background check just before did
    // not.
    run(updater->checkNow());
    EXPECT_EQ(route->runs, 2);
    route->finish(UpdatePhase::upToDate);
}

TEST_F(PlatformUpdaterTest, RestartStopsTheSessionOnceThenStartsTheNewProgramAndExits)
{
    install();
    run(updater->restartIntoUpdate());
    // The first restart is still waiting for stopDone, so this call must neither stop the session
    // again nor lead to a second launch.
    run(updater->restartIntoUpdate());
    EXPECT_TRUE(updater->isQuitting());
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(route->launches, 0);

    stopDone.complete();
    settle();
    EXPECT_EQ(route->launches, 1);
    EXPECT_EQ(exits, std::vector<int> { 0 });
    // Passes the three-second limit on the stop, which must not cause a second exit once the stop
    // has finished in time.
    clock.advance(3s);
    EXPECT_EQ(exits.size(), 1u);
}

TEST_F(PlatformUpdaterTest, ASessionThatDoesNotStopHoldsTheRestartThreeSecondsAtMost)
{
    install();
    run(updater->restartIntoUpdate());
    // 2999 ms and then 1 ms test both sides of the 3000 ms limit.
    clock.advance(2999ms);
    EXPECT_TRUE(exits.empty());
    clock.advance(1ms);
    settle();
    EXPECT_EQ(exits, std::vector<int> { 0 });
    // The stop finishing late changes nothing.
    stopDone.complete();
    settle();
    EXPECT_EQ(exits.size(), 1u);
    EXPECT_EQ(route->launches, 1);
}

TEST_F(PlatformUpdaterTest, ANewProgramThatDoesNotStartKeepsThisOneAndSaysSo)
{
    install();
    route->launchWorks = false;
    // Completed in advance, so the restart gets past the stop and to the failing launch within a
    // single run().
    stopDone.complete();
    run(updater->restartIntoUpdate());
    EXPECT_TRUE(exits.empty());
    // The quitting state is taken back, and the phase moves from installed to failed.
    EXPECT_FALSE(updater->isQuitting());
    EXPECT_EQ(updater->phase(), UpdatePhase::failed);
    EXPECT_TRUE(updater->message().has_value());
}

TEST_F(PlatformUpdaterTest, RestartOutsideInstalledDoesNothing)
{
    // No check has run, so there is no installed update and the session must not be stopped.
    run(updater->restartIntoUpdate());
    EXPECT_EQ(stops, 0);
    EXPECT_FALSE(updater->isQuitting());
}

TEST_F(PlatformUpdaterTest, DisposeCancelsTheTimersAndFallsSilent)
{
    run(updater->start());
    // Attached after the start and before dispose, so a signal sent by dispose itself would be
    // counted too.
    QSignalSpy changes(updater.get(), &AppUpdater::changed);
    updater->dispose();
    EXPECT_EQ(clock.running(), 0u);
    clock.advance(2h);
    run(updater->checkNow());
    EXPECT_EQ(route->runs, 0);
    EXPECT_EQ(changes.count(), 0);
}

TEST(PlatformUpdater, WithoutARouteNothingIsChecked)
{
    ManualClock clock;
    // The mechanism passed in is overridden to none because the route is null. The exit callable
    // fails the test if it is ever called.
    PlatformUpdater updater(UpdateMechanism::linuxPackage, nullptr, {}, clock, [](int) { FAIL(); });
    EXPECT_EQ(updater.mechanism(), UpdateMechanism::none);
    QCoro::waitFor(updater.start());
    // Long enough for both the 20-second check and an hourly one, had either been scheduled.
    clock.advance(2h);
    QCoro::waitFor(updater.checkNow());
    EXPECT_EQ(updater.phase(), UpdatePhase::idle);
}

TEST(PlatformUpdater, ABuildTreeDoesNotUpdateItself)
{
    std::unique_ptr<PlatformUpdater> updater(PlatformUpdater::forCurrentPlatform({}));
    EXPECT_EQ(updater->mechanism(), UpdateMechanism::none);
}

} // namespace
