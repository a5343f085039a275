// SPDX-License-Identifier: MIT
#include "data/services/webrtc/ice_gathering_wait.h"

#include "support/wait_for_task.h"
#include "support/qt_printers.h"

#include <QElapsedTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace {

// Runs IceGatheringWait against scripted answers and checks which session description it returns
// and how soon. The wait reads the local description and then asks whether gathering is complete,
// polling until a candidate appears, gathering ends or three seconds pass. The three descriptions
// have different texts, so the result shows which source it came from.
const SessionDescription kPassedIn { QStringLiteral("v=0 passed in"), QStringLiteral("offer") };
const SessionDescription kBare { QStringLiteral("v=0\r\nm=video 9\r\n"), QStringLiteral("offer") };
const SessionDescription kWithCandidate {
    QStringLiteral("v=0\r\nm=video 9\r\na=candidate:1 1 UDP 1 10.0.0.1 5 typ host\r\n"), QStringLiteral("offer")
};

struct WaitRun {
    SessionDescription result;
    qint64 elapsedMs = 0;
    int reads = 0;
};

// Both scripts are driven by the number of reads: local gets the number of the current read,
// starting at 1, and complete gets how many have been made. The lambdas refer to locals, which is
// sound because waitForTask does not return before the task ends.
WaitRun runWait(std::function<std::optional<SessionDescription>(int)> local, std::function<bool(int)> complete)
{
    WaitRun run;
    IceGatheringWait wait;
    wait.readLocalDescription = [&] { return local(++run.reads); };
    wait.gatheringComplete = [&] { return complete(run.reads); };
    QElapsedTimer clock;
    clock.start();
    run.result = waitForTask(wait.run(kPassedIn));
    run.elapsedMs = clock.elapsed();
    return run;
}

TEST(IceGatheringWaitTest, EndsAtTheFirstCandidateNotAtCompleteGathering)
{
    // Gathering never reports complete here, so only the candidate in the third read can end the
    // wait.
    const WaitRun run = runWait([](int read) { return read < 3 ? kBare : kWithCandidate; }, [](int) { return false; });
    EXPECT_EQ(run.result.sdp, kWithCandidate.sdp);
    EXPECT_EQ(run.reads, 3);
}

TEST(IceGatheringWaitTest, NoCandidateAndGatheringNeverCompletesEndsAtTheThreeSecondBound)
{
    const WaitRun run = runWait([](int) { return kBare; }, [](int) { return false; });
    EXPECT_EQ(run.result.sdp, kBare.sdp);
    EXPECT_GE(run.elapsedMs, 3000);
    // Polled every 50 ms: about 60 reads, never a busy loop.
    EXPECT_GE(run.reads, 40);
    // 3000 / 50 gives 60 intervals, and the bound leaves two more for the reads at either end.
    EXPECT_LE(run.reads, 62);
}

TEST(IceGatheringWaitTest, GatheringCompleteWithoutCandidatesEndsAtOnceWithTheLastRead)
{
    const WaitRun run = runWait([](int) { return kBare; }, [](int) { return true; });
    EXPECT_EQ(run.result.sdp, kBare.sdp);
    // The read before the check, and one more once gathering ended: no wait.
    EXPECT_EQ(run.reads, 2);
}

TEST(IceGatheringWaitTest, CandidatesThatArriveAsGatheringCompletesAreKept)
{
    // The candidates and the end of gathering land between the first read
    // and the check that follows it.
    const WaitRun run = runWait([](int read) { return read < 2 ? kBare : kWithCandidate; }, [](int) { return true; });
    // Read 1 is bare, the check then says complete, and read 2 has the candidate. Without that
    // second read the bare description would be returned.
    EXPECT_EQ(run.result.sdp, kWithCandidate.sdp);
}

TEST(IceGatheringWaitTest, NoLocalDescriptionAtAllGivesTheOnePassedIn)
{
    // Completion is reported from the second read on, so the wait polls at least once with nothing
    // to return before it falls back.
    const WaitRun run = runWait([](int) { return std::nullopt; }, [](int read) { return read >= 2; });
    EXPECT_EQ(run.result.sdp, kPassedIn.sdp);
}

} // namespace
