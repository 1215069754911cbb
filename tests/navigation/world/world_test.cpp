/*
 * Drives a World through construction, updates, query queues, debug sends, profiling and teardown,
 * and checks the order and results of its steps. Bots, elements, queries and observers that share
 * one journal of strings append to it as the world calls them, so a single comparison covers the
 * order between them. A query pushed to the world first waits as a command, then enters a queue,
 * is processed by an update or a worker call, and leaves at a flush, where its observer is told.
 * The fixture puts a scripted clock behind Timer, so measured times are exact numbers.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/fakequery.h"
#include "navigation/support/recordingvisualdebug.h"

#include "navigation/support/testtagvolume.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/databaseupdatemanager.h"
#include "wendralruntime/querysystem/defaultqueryqueueprovider.h"
#include "wendralruntime/world/botcomponentfactory.h"
#include "wendralruntime/world/databasebinding.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/world.h"
#include "wendralruntime/world/worldelementregistry.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace Ostra;
using navtest::CountingObserver;
using navtest::FakeQuery;

namespace {

// Notes each of its update steps in a journal, with what it sees of the world at that moment.
struct JournalBot final : Bot {
    // The journal is held by reference and the database by plain pointer, so both must be alive
    // whenever the bot is updated.
    JournalBot(Database *database, std::vector<std::string> &journal) : database(database), journal(journal) {
        BotInitConfig init;
        init.m_database = database;
        InitFromConfig(init);
    }
    // The base step runs before the entry is written, so the stamp noted is the one in force once
    // this bot is spatialized: 1 in a world's first update, 2 in its second.
    void UpdateSpatialization() override {
        Bot::UpdateSpatialization();
        journal.push_back("spatialize, database stamp " + std::to_string(database->m_updateStamp));
    }
    // The base step is not called, so these bots follow no path. The step is cut to an int to keep
    // the entry short: 2.0f gives "follow 2". The hook runs after the entry, so whatever it writes
    // comes behind it.
    void UpdatePathFollowing(float step) override {
        journal.push_back("follow " + std::to_string(int(step)));
        if (onFollow) onFollow();
    }
    Database *database;
    std::vector<std::string> &journal;
    // Lets a test look at the world, or call into it, from the middle of an update. An empty hook
    // is skipped.
    std::function<void()> onFollow;
};

// Records the send kinds it is asked for.
struct JournalElement final : WorldElement {
    // The journal is optional: tests that only compare the send kinds leave it null.
    explicit JournalElement(std::vector<std::string> *journal = nullptr) : journal(journal) {}
    u32 GetType() const override { return 99; }
    const char *GetTypeName() const override { return "JournalElement"; }
    void DoSendVisualDebug(VisualDebugServer *, u32 kind) override {
        kinds.push_back(kind);
        if (journal) journal->push_back("send");
    }
    std::vector<std::string> *journal;
    std::vector<u32> kinds;
};

// Runs every test with Timer reading the fixture's clock, set after the base set-up and taken away
// before the base tear-down.
class WorldTest : public navtest::BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        Timer::SetTimerOverride(&clock);
    }
    void TearDown() override {
        // The override points at a member of the fixture, so it must be gone before the fixture is
        // destroyed.
        Timer::SetTimerOverride(nullptr);
        BaseSystemTest::TearDown();
    }

    // Adopt takes over the reference the new object starts with, so the count stays at 1 and the
    // returned Ptr is the sole owner. With Make(...).Get() as an argument, that owner dies at the
    // end of the statement, so the callee has to take its own reference.
    template <typename T, typename... Args> static Ptr<T> Make(Args &&...args) {
        Ptr<T> object;
        object.Adopt(new T(std::forward<Args>(args)...));
        return object;
    }

    // Stands still unless a test sets readStep or gives the clock to a query that moves it.
    navtest::ScriptedClock clock;
};

} // namespace

TEST_F(WorldTest, ConstructionGivesEveryPartItsIds) {
    {
        // A count of zero is reported in the log, yet the world is still built with its query
        // queues, one navigation profile, an update manager and a collision world.
        World world(0);
        EXPECT_TRUE(log.Saw("A world must be constructed with at least one database!"));
        EXPECT_EQ(world.GetDatabaseCount(), 0u);
        ASSERT_EQ(world.GetQueryQueueArrays().GetSize(), 1u);
        EXPECT_EQ(world.GetQueryQueueArrays()[0]->GetRegistryIndex(), 0u);
        ASSERT_EQ(world.GetNavigationProfileCount(), 1u);
        EXPECT_EQ(world.GetNavigationProfile(0)->GetIndex(), 0u);
        EXPECT_NE(world.GetDatabaseUpdateManager(), nullptr);
        EXPECT_NE(world.GetCollisionWorld(), nullptr);
    }
    // Drops the message of the first world, so the next check sees only what the second one logs.
    log.seen.clear();
    World world(3);
    EXPECT_TRUE(log.seen.empty());
    ASSERT_EQ(world.GetDatabaseCount(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(world.GetDatabase(i)->GetRegistryIndex(), i);
        EXPECT_EQ(world.GetDatabase(i)->m_databaseIndex, i);
        EXPECT_EQ(world.GetDatabase(i)->GetWorld(), &world);
    }
    // One past the last index gives null.
    EXPECT_EQ(world.GetDatabase(3), nullptr);
    ASSERT_EQ(world.GetDatabaseBinding()->GetBoundDatabaseCount(), 3u);
    EXPECT_EQ(world.GetDatabaseBinding()->GetBoundDatabase(2), world.GetDatabase(2));
    // Databases and queue arrays share one run of registry indices, databases first: three
    // databases take 0 to 2, so the array gets 3. With no database, above, it got 0.
    EXPECT_EQ(world.GetQueryQueueArrays()[0]->GetRegistryIndex(), 3u);
    EXPECT_EQ(world.GetAvoidanceWorkspace().m_bot.m_radius, 0.5f);
    EXPECT_EQ(world.GetFrameIndex(), 0u);
}

TEST_F(WorldTest, UpdateRunsItsStepsInOrder) {
    std::vector<std::string> journal;
    // Declared before the world, which keeps a pointer to it, so it is destroyed after the world.
    navtest::RecordingVisualDebugServer server;
    World world(1);
    world.SetVisualDebugServer(&server);
    DefaultQueryQueueProviderConfig config;
    // Only creates the second array. Queries pushed through the world still go to the first one,
    // which the update processes itself.
    config.m_createWorkerThreadArray = 1;
    world.SetQueryQueueProvider(Make<DefaultQueryQueueProvider>(config).Get());
    // The worker array is the second: send queries there by hand.
    QueryQueue *workerQueue = world.GetQueryQueueArrays()[1]->GetQueue(0);

    Ptr<JournalBot> bot = Make<JournalBot>(world.GetDatabase(0), journal);
    world.GetDatabase(0)->AddBot(bot.Get());
    Ptr<JournalElement> element = Make<JournalElement>(&journal);
    element->SetWorld(&world);
    element->RegisterInWorld();

    Ptr<FakeQuery> mainQuery = Make<FakeQuery>(1, nullptr, 0, &journal, "main");
    Ptr<CountingObserver> mainDone = Make<CountingObserver>(&journal, "main");
    mainQuery->SetObserver(mainDone.Get());
    Ptr<FakeQuery> workerQuery = Make<FakeQuery>(1, nullptr, 0, &journal, "worker");
    Ptr<CountingObserver> workerDone = Make<CountingObserver>(&journal, "worker");
    workerQuery->SetObserver(workerDone.Get());
    world.PushAsyncQuery(mainQuery.Get(), QueryQueue_Default);
    workerQueue->PushQuery(workerQuery.Get());
    // Reads the worker query's status from inside the update, to show whether its push has been
    // carried out by the time bots follow their paths.
    bot->onFollow = [&] {
        journal.push_back(workerQuery->GetInQueueStatus() == QueryInQueueStatus_PushPending
                              ? "worker pending"
                              : "worker queued");
    };

    world.Update(2.0f);
    // The main query is pushed, processed and reported within this one update, before any bot
    // step. The worker query has no "process worker" entry, because the update leaves the worker
    // array's processing to the worker call.
    EXPECT_EQ(journal, (std::vector<std::string>{"process main", "done main", "spatialize, database stamp 1",
                                                 "follow 2", "worker pending", "send"}));
    // The worker-thread commands come last: the query is in its queue once the update is over.
    EXPECT_EQ(workerQuery->GetInQueueStatus(), QueryInQueueStatus_InQueue);
    EXPECT_EQ(world.GetFrameIndex(), 1u);
    EXPECT_FALSE(world.IsUpdateInProgress());

    journal.clear();
    // Called between updates, here on the test's own thread. It processes the query but does not
    // tell the observer, hence the single entry.
    world.ProcessQueuesInWorkerThread();
    EXPECT_EQ(journal, (std::vector<std::string>{"process worker"}));
    EXPECT_EQ(workerDone->done, 0); // popped by the next update's flush
    journal.clear();
    world.Update(2.0f);
    // The flush that reports the worker query comes before the bot steps, so "done worker" leads.
    // The status seen by the hook is now past PushPending, as the push was carried out at the end
    // of the previous update.
    EXPECT_EQ(journal, (std::vector<std::string>{"done worker", "spatialize, database stamp 2", "follow 2",
                                                 "worker queued", "send"}));
    EXPECT_EQ(workerQuery->GetInQueueStatus(), QueryInQueueStatus_NotInQueue);
    element->UnregisterFromWorld();
}

TEST_F(WorldTest, WorkerProcessingIsRefusedDuringAnUpdate) {
    std::vector<std::string> journal;
    World world(1);
    DefaultQueryQueueProviderConfig config;
    config.m_createWorkerThreadArray = 1;
    // Makes PushAsyncQuery choose the worker array, so the updates below leave the query
    // unprocessed.
    config.m_queriesGoToWorkerThreadArray = 1;
    world.SetQueryQueueProvider(Make<DefaultQueryQueueProvider>(config).Get());
    Ptr<FakeQuery> query = Make<FakeQuery>(1, nullptr, 0, &journal, "worker");
    world.PushAsyncQuery(query.Get(), QueryQueue_Default);
    world.Update(1.0f); // the query enters its queue at the end

    Ptr<JournalBot> bot = Make<JournalBot>(world.GetDatabase(0), journal);
    world.GetDatabase(0)->AddBot(bot.Get());
    // The call comes from the thread that is running the update. Waiting for the update to end
    // would never finish here, so the call has to be refused with a message.
    bot->onFollow = [&] { world.ProcessQueuesInWorkerThread(); };
    world.Update(1.0f);
    EXPECT_TRUE(log.Saw("ProcessQueuesInWorkerThread cannot be called while the World is updating"));
    // No call reached the query, so the refusal comes before any processing. The same call outside
    // an update, below, runs it once.
    EXPECT_EQ(query->calls, 0);
    bot->onFollow = nullptr;
    world.ProcessQueuesInWorkerThread();
    EXPECT_EQ(query->calls, 1);
}

// A worker already processing when an update starts is waited for, not raced: the update's steps
// run only once the worker's query has returned. (Its query holds on until it sees the update
// begin, or, when the update does not wait, run its steps.)
TEST_F(WorldTest, AnUpdateStartingDuringWorkerProcessingWaitsForIt) {
    World world(1);
    DefaultQueryQueueProviderConfig config;
    config.m_createWorkerThreadArray = 1;
    config.m_queriesGoToWorkerThreadArray = 1;
    world.SetQueryQueueProvider(Make<DefaultQueryQueueProvider>(config).Get());
    // Shared by the worker and the updating thread, hence atomic: entered says the query is
    // running, left that it is about to return, followed that the update has reached the bot's
    // step.
    std::atomic<bool> entered{false}, left{false}, followed{false};
    struct HoldingQuery final : IQuery {
        HoldingQuery(World &w, std::atomic<bool> &entered, std::atomic<bool> &left,
                     std::atomic<bool> &followed)
            : world(w), entered(entered), left(left), followed(followed) {}
        u32 GetType() const override { return 0; }
        void ProcessAPI(WorkingMemory *) override {
            entered = true;
            // The second condition ends the loop if an update ran through its steps, and perhaps
            // finished, without this thread ever seeing it in progress.
            while (!world.IsUpdateInProgress() && !followed)
                std::this_thread::yield();
            // Give an update that does not wait the chance to run on (a waiting one cannot).
            for (int i = 0; i < 1000 && !followed; ++i)
                std::this_thread::yield();
            // Set as late as possible, so that reading true in the bot's step means the query had
            // done its waiting.
            left = true;
            SetProcessStatus(QueryProcessStatus_Done);
        }
        void CancelProcessing(WorkingMemory *) override {}
        World &world;
        std::atomic<bool> &entered, &left, &followed;
    };
    Ptr<HoldingQuery> query = Make<HoldingQuery>(world, entered, left, followed);
    world.PushAsyncQuery(query.Get(), QueryQueue_Default);
    world.Update(1.0f); // the query enters its queue at the end

    std::vector<std::string> journal;
    Ptr<JournalBot> bot = Make<JournalBot>(world.GetDatabase(0), journal);
    world.GetDatabase(0)->AddBot(bot.Get());
    // A plain bool is enough, as it is written and read on the thread that calls Update.
    bool leftBeforeTheUpdateRan = false;
    bot->onFollow = [&] {
        // Samples the flag at the moment the update reaches its bots. Reading it after the join
        // would give true even if the two had overlapped.
        leftBeforeTheUpdateRan = left;
        followed = true;
    };
    std::thread worker([&] { world.ProcessQueuesInWorkerThread(); });
    // Without this wait the update could start and end before the worker entered its query, and
    // nothing would overlap.
    while (!entered)
        std::this_thread::yield();
    // Marks itself in progress, which releases the query, and then has to wait for the worker to
    // come out before it runs its steps.
    world.Update(1.0f);
    worker.join();
    EXPECT_TRUE(leftBeforeTheUpdateRan);
    bot->onFollow = nullptr;
    // The query finished on the worker but is still in its queue. This update's flush takes it
    // out.
    world.Update(1.0f);
    EXPECT_EQ(query->GetInQueueStatus(), QueryInQueueStatus_NotInQueue);
}

// A completion callback that replaces the world's queue provider drops the queues being flushed.
TEST_F(WorldTest, ACompletionCallbackMayReplaceTheQueuesBeingFlushed) {
    World world(1);
    struct Replacing final : IQueryObserver {
        explicit Replacing(World &w) : world(w) {}
        void OnDone() override {
            ++done;
            // Drops the very queue whose flush is running this callback, so the flush must not go
            // back to the old queues afterwards.
            world.SetQueryQueueProvider(
                Make<DefaultQueryQueueProvider>(DefaultQueryQueueProviderConfig()).Get());
        }
        World &world;
        int done = 0;
    };
    Ptr<FakeQuery> first = Make<FakeQuery>(), second = Make<FakeQuery>();
    Ptr<Replacing> observer = Make<Replacing>(world);
    first->SetObserver(observer.Get());
    world.PushAsyncQuery(first.Get(), QueryQueue_Default);
    world.PushAsyncQuery(second.Get(), QueryQueue_Default);
    world.Update(1.0f);
    EXPECT_EQ(observer->done, 1);
    // A query in a dropped queue must have its status reset too, since a query still marked as
    // queued is refused by a later push.
    EXPECT_EQ(second->GetInQueueStatus(), QueryInQueueStatus_NotInQueue);
    // The new queues work.
    Ptr<FakeQuery> third = Make<FakeQuery>();
    world.PushAsyncQuery(third.Get(), QueryQueue_Default);
    world.Update(1.0f);
    EXPECT_EQ(third->calls, 1);
}

TEST_F(WorldTest, PushAndCancelRefuseMisuse) {
    World world(1);
    Ptr<FakeQuery> query = Make<FakeQuery>();
    world.PushAsyncQuery(query.Get(), QueryQueue_PathFinder);
    // The first push is still a waiting command, and that already counts as being in a queue, so
    // the second is refused and the count stays at 1.
    world.PushAsyncQuery(query.Get(), QueryQueue_PathFinder);
    EXPECT_TRUE(log.Saw(
        "Your are trying push a query that has already been added to a queue. If you canceled it, you "
        "should wait for the commands to flushed. This query won't be processed"));
    EXPECT_EQ(world.GetPendingQueryCount(), 1u);
    // Moves the query from the waiting commands into its queue. The pending count covers both
    // places, so it is 1 before and after.
    world.ProcessMainThreadQueueCommands();
    EXPECT_EQ(world.GetPendingQueryCount(), 1u);

    Ptr<FakeQuery> never = Make<FakeQuery>();
    world.CancelAsyncQuery(never.Get());
    EXPECT_TRUE(
        log.Saw("Your are trying cancel a query that has never been added or already been removed from a "
                "queue. his query cannot be canceled"));
    // A refused cancel leaves the query as it was, so it can still be pushed later.
    EXPECT_EQ(never->GetProcessStatus(), QueryProcessStatus_NotStarted);

    // Cancelling is a command as well: the status becomes Canceled when the commands are
    // processed.
    world.CancelAsyncQuery(query.Get());
    world.ProcessMainThreadQueueCommands();
    EXPECT_EQ(query->GetProcessStatus(), QueryProcessStatus_Canceled);
    EXPECT_EQ(world.GetPendingQueryCount(), 1u); // the cancelled entry keeps its place until a flush
    world.FlushQueries();
    world.ClearQueryQueues();
    EXPECT_EQ(world.GetPendingQueryCount(), 0u);
}

TEST_F(WorldTest, VisualDebugSendsFollowTheViewersConnection) {
    navtest::RecordingVisualDebugServer server;
    World world(1);
    Ptr<JournalElement> element = Make<JournalElement>();
    element->SetWorld(&world);
    element->RegisterInWorld();

    // No server: the send step is still timed and the sent flag stays.
    clock.readStep = 1;
    // The clock moves on by 1 at each reading. The send step lies between two readings and so
    // measures 1, while the whole update contains more readings and measures more.
    world.Update(1.0f);
    FloatStat &update = *world.GetProfiling().GetSlot(WorldProfiling::Slot_Update);
    FloatStat &visualDebug = *world.GetProfiling().GetSlot(WorldProfiling::Slot_VisualDebug);
    EXPECT_EQ(visualDebug.m_current, 1.0f);
    EXPECT_GT(update.m_current, visualDebug.m_current);
    EXPECT_EQ(world.GetProfiling().GetSlot(WorldProfiling::Slot_AllButVisualDebug)->m_current,
              update.m_current - visualDebug.m_current);
    EXPECT_FALSE(world.HasSentLastFrame());
    EXPECT_TRUE(element->kinds.empty());
    // Freezes the clock again, so the updates below take no measured time.
    clock.readStep = 0;

    world.SetVisualDebugServer(&server);
    server.SetConnected(false);
    // A server whose viewer is not connected counts as no server: nothing is sent and the flag
    // stays false.
    world.Update(1.0f);
    EXPECT_FALSE(world.HasSentLastFrame());
    EXPECT_TRUE(element->kinds.empty());

    // Connected between two updates: everything in full, then by the level history.
    server.SetConnected(true);
    world.Update(1.0f);
    EXPECT_TRUE(world.HasSentLastFrame());
    EXPECT_EQ(element->kinds, (std::vector<u32>{2}));
    EXPECT_EQ(world.GetDatabase(0)->GetLastSentLevel(), 1);
    world.Update(1.0f);
    element->SetVisualDebugLevel(2);
    world.Update(1.0f);
    // The full send gave 2, the update with nothing changed gave 0, and the rise from level 1 to 2
    // gave 1.
    EXPECT_EQ(element->kinds, (std::vector<u32>{2, 0, 1}));

    // A gap in the connection sends everything again.
    server.SetConnected(false);
    // Sends nothing. The level does not change over the gap, so without it the next update would
    // send kind 0 instead of 2.
    world.Update(1.0f);
    server.SetConnected(true);
    world.Update(1.0f);
    EXPECT_EQ(element->kinds, (std::vector<u32>{2, 0, 1, 2}));
    element->UnregisterFromWorld();
    world.StopVisualDebug();
    EXPECT_EQ(world.GetVisualDebugServer(), nullptr);
}

TEST_F(WorldTest, OverallQuerySlotIsTheQueuesLastFlushedTime) {
    World world(1);
    // Each query needs three calls and moves the clock at every call, by 2 here and by 3 for the
    // other one.
    Ptr<FakeQuery> slow = Make<FakeQuery>(3, &clock, 2);
    Ptr<FakeQuery> other = Make<FakeQuery>(3, &clock, 3);
    // With a budget of zero a queue stops after one call. The first update therefore spends 2 + 3
    // = 5, not the 15 that all six calls would take.
    for (const Ptr<QueryQueueArray> &array : world.GetQueryQueueArrays())
        for (u32 q = 0; q < array->GetQueueCount(); ++q)
            array->GetQueue(q)->SetBudgetMs(0.0f);
    world.PushAsyncQuery(slow.Get(), QueryQueue_Default);
    world.PushAsyncQuery(other.Get(), QueryQueue_PathFinder);
    FloatStat &overall = *world.GetProfiling().GetSlot(WorldProfiling::Slot_QueryProcessing);
    world.Update(1.0f);
    EXPECT_EQ(overall.m_current, 0.0f); // this frame's spent time is recorded by its flush
    EXPECT_EQ(world.GetProfiling().GetSlot(WorldProfiling::Slot_ProcessQueries)->m_current, 5.0f);
    world.Update(1.0f);
    // Shows the 5 spent in the first update, one frame late.
    EXPECT_EQ(overall.m_current, 5.0f);
}

TEST_F(WorldTest, ProfileWithARemovedFunctionIsRefused) {
    // Still defines a function the queries no longer call.
    struct CostOnlyLogic : SimpleTraverseLogic {
        static float GetCostMultiplier(void *, const NavTriangleRawPtr &) { return 2.0f; }
    };
    World world(1);
    // Of works out which of the removed functions the logic defines, and the factory carries that
    // result to the world.
    Ptr<DefaultBotComponentFactory> refused =
        Make<DefaultBotComponentFactory>(TraverseLogicObsoleteFunctions::Of<CostOnlyLogic>());
    Ptr<DefaultBotComponentFactory> accepted = Make<DefaultBotComponentFactory>();

    // Refusal is told by a special return value, so callers must compare with it before using the
    // result as an index.
    EXPECT_EQ(world.AddNavigationProfile(refused.Get()), World::RefusedProfile);
    EXPECT_TRUE(log.Saw("GetCostMultiplier, "));
    // The message names just the functions the logic really defines.
    EXPECT_FALSE(log.Saw("CanTraverse, "));
    EXPECT_TRUE(log.Saw("This NavigationProfile won't be added."));
    EXPECT_EQ(world.GetNavigationProfileCount(), 1u);
    // The world kept no reference and gave no index, so the refused profile is still owned by the
    // test alone.
    EXPECT_EQ(refused->GetRefCount(), 1);
    EXPECT_EQ(refused->GetIndex(), NavigationProfile::NoIndex);
    // The world's own default profile holds index 0, and the refused one used up none, so this
    // gets 1.
    EXPECT_EQ(world.AddNavigationProfile(accepted.Get()), 1u);
    EXPECT_EQ(accepted->GetIndex(), 1u);
}

TEST_F(WorldTest, AccumulatorKeepsItsWindow) {
    FloatStat accumulator;
    accumulator.Init("x", FloatStat::DefaultWindowSize);
    for (float v : {1.0f, 2.0f, 3.0f}) {
        accumulator.m_current = v;
        accumulator.Update();
    }
    // While the window is filling, the sum is divided by the samples so far: (1 + 2 + 3) / 3 = 2.
    EXPECT_FLOAT_EQ(accumulator.m_average, 2.0f);
    EXPECT_EQ(accumulator.m_max, 3.0f);
    EXPECT_EQ(accumulator.m_min, 0.0f); // the first fill keeps the reset minimum

    accumulator.Reset();
    accumulator.m_current = 1.0f;
    // Enough samples to fill the window, so the next update has to replace one.
    for (int i = 0; i < 300; ++i)
        accumulator.Update();
    accumulator.m_current = 4.0f;
    accumulator.Update(); // replaces the oldest sample, the minimum's and maximum's own
    // 299 samples of 1 and one of 4 give 303 / 300 = 1.01.
    EXPECT_NEAR(accumulator.m_average, 1.01f, 1e-5f);
    EXPECT_EQ(accumulator.m_max, 4.0f);
    // With a full window the minimum comes from the samples, no longer from the reset value.
    EXPECT_EQ(accumulator.m_min, 1.0f);
}

TEST_F(WorldTest, TeardownTakesAVolumeOutEvenWhenItsRemovalWouldWait) {
    std::vector<std::string> journal;
    World world(1);
    Ptr<TagVolume> stuck = navtest::MakeTagVolume(&world, Box3f{{0, 0, 0}, {1, 1, 1}});
    Ptr<TagVolume> waiting = navtest::MakeTagVolume(&world, Box3f{{2, 2, 0}, {3, 3, 1}});
    stuck->AddToWorld();
    waiting->AddToWorld();
    // An integration that nothing will finish: its removal would wait for it forever.
    stuck->OnIntegrationStart();
    Ptr<JournalBot> bot = Make<JournalBot>(world.GetDatabase(0), journal);
    world.GetDatabase(0)->AddBot(bot.Get());
    Ptr<FakeQuery> query = Make<FakeQuery>();
    // No update follows, so teardown meets this query while its push is still a waiting command.
    // It has to end as Canceled all the same.
    world.PushAsyncQuery(query.Get(), QueryQueue_Default);

    // Removes both volumes, the bot and the query in one call. The stuck volume is reported in the
    // log and forced out, back to NotIntegrated, instead of being waited for.
    world.RemoveAllElements();
    EXPECT_TRUE(log.Saw("Error in TagVolume management."));
    EXPECT_TRUE(world.m_tagVolumesToIntegrate.IsEmpty());
    EXPECT_EQ(stuck->GetWorldStatus(), TagVolumeWorldStatus_NotAddedToWorld);
    EXPECT_EQ(stuck->GetStatus(), TagVolumeStatus_NotIntegrated);
    EXPECT_EQ(waiting->GetWorldStatus(), TagVolumeWorldStatus_NotAddedToWorld);
    EXPECT_TRUE(world.GetDatabase(0)->m_bots.IsEmpty());
    EXPECT_EQ(query->GetProcessStatus(), QueryProcessStatus_Canceled);
    EXPECT_EQ(world.GetPendingQueryCount(), 0u);
}

TEST_F(WorldTest, ReleasingQueryResourcesEndsQueriesAndReportsHeldBuffers) {
    // Takes a working buffer at its first call and keeps it, even when cancelled.
    struct HoldingQuery final : IQuery {
        u32 GetType() const override { return 0; }
        void ProcessAPI(WorkingMemory *memory) override {
            memory->TakeFreeBuffer();
            // Never reaches Done, so only a cancel can end this query.
            SetProcessStatus(QueryProcessStatus_InProgress);
        }
        // Counts the call and gives nothing back, which is what the message about working memory
        // reports.
        void CancelProcessing(WorkingMemory *) override { ++cancels; }
        int cancels = 0;
    };
    struct ComputingBot final : Bot {
        // Counts instead of cancelling, since this bot has no path computation to stop.
        void CancelPathComputation() override { ++cancels; }
        int cancels = 0;
    };
    clock.readStep = 1; // the query never finishes: time must pass for the budget to end its frame
    World world(1);
    Ptr<HoldingQuery> query = Make<HoldingQuery>();
    Ptr<ComputingBot> bot = Make<ComputingBot>();
    world.GetDatabase(0)->AddBot(bot.Get());
    world.PushAsyncQuery(query.Get(), QueryQueue_PathFinder);
    world.Update(1.0f);
    ASSERT_EQ(query->GetProcessStatus(), QueryProcessStatus_InProgress);

    // Cancels the started query through CancelProcessing exactly once, empties the queues and has
    // the bot drop its path computation.
    world.ReleaseQueryResources();
    EXPECT_EQ(query->cancels, 1);
    EXPECT_EQ(query->GetProcessStatus(), QueryProcessStatus_Canceled);
    EXPECT_EQ(world.GetPendingQueryCount(), 0u);
    EXPECT_TRUE(log.Saw("all the queries must has realeased their working memory"));
    EXPECT_EQ(bot->cancels, 1);
    // The buffer is the queue's again once its holder is gone.
    world.GetQueryQueueArrays()[0]->GetQueue(QueryQueue_PathFinder)->GetWorkingMemory().GiveBackBuffer(0);
    world.GetDatabase(0)->RemoveBot(bot.Get());
}

TEST_F(WorldTest, FlushingQueriesIsOneProfilerSpan) {
    struct Marker final : PerfMarkerInterface {
        void BeginMarker(const char *name) override { spans.push_back(name); }
        void EndMarker() override { spans.push_back("end"); }
        std::vector<std::string> spans;
    } marker;
    // The marker interface is handed over at Init, so the system set up by the fixture has to be
    // torn down and started again. The fixture's log is passed on.
    BaseSystem::Destroy();
    BaseSystemConfig config;
    config.log = &log;
    config.perfMarkerInterface = &marker;
    BaseSystem::Init(config);
    {
        World world(1);
        // Drops the spans opened while the world was built.
        marker.spans.clear();
        world.FlushQueries();
    }
    // Compared after the world is gone, so its destruction must open no span either. Exactly two
    // entries also means nothing is nested inside the flush.
    EXPECT_EQ(marker.spans, (std::vector<std::string>{"World::FlushQueries", "end"}));
}
