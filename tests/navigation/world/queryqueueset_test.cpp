/*
 * Checks how a world gets its query queue arrays from a provider and which queue a query ends up
 * in. A configuration goes into a DefaultQueryQueueProvider, the world takes its arrays from that
 * provider, and the tests read names, flags, budgets and indices back. Further tests cover routing
 * between main and worker arrays, the fallback queue, and arrays that join or leave the world
 * directly.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/fakequery.h"

#include "wendralruntime/querysystem/defaultqueryqueueprovider.h"
#include "wendralruntime/world/world.h"

#include <string>
#include <vector>

using namespace Ostra;

namespace {

using QueryQueueSetTest = navtest::BaseSystemTest;

// The queue names of every array of the world, arrays in list order.
std::vector<std::vector<std::string>> QueueNames(const World &world) {
    std::vector<std::vector<std::string>> names;
    for (const Ptr<QueryQueueArray> &array : world.GetQueryQueueArrays()) {
        // Each array gets its own row, so a missing or extra array fails the comparison as surely
        // as a wrong name.
        names.emplace_back();
        for (u32 q = 0; q < array->GetQueueCount(); ++q)
            names.back().push_back(array->GetQueue(q)->GetName().CStr());
    }
    return names;
}

// Returns an owning handle. The first test passes it as a temporary that ends with the statement,
// and from then on reads the result through the world alone.
Ptr<DefaultQueryQueueProvider> MakeProvider(const DefaultQueryQueueProviderConfig &config) {
    Ptr<DefaultQueryQueueProvider> provider;
    provider.Adopt(new DefaultQueryQueueProvider(config));
    return provider;
}

} // namespace

TEST_F(QueryQueueSetTest, ProviderBuildsTheConfiguredArrays) {
    struct Case {
        const char *what;
        u8 worker, pathFinder, dynamicNavMesh, pathFollower;
        std::vector<std::vector<std::string>> names;
    };
    const std::vector<std::string> allMain = {"MainThread_Default", "MainThread_PathFinder",
                                              "MainThread_DynamicNavMesh", "MainThread_PathFollower"};
    // The optional roles form a chain: path finder, dynamic navmesh, path follower. The first one
    // switched off also drops those after it, so 1, 0, 1 yields only the default and path finder
    // queues.
    const Case cases[] = {
        {"defaults", 0, 1, 1, 1, {allMain}},
        {"no path finder: the other two do not count", 0, 0, 1, 1, {{"MainThread_Default"}}},
        {"no dynamic navmesh: path follower does not count",
         0,
         1,
         0,
         1,
         {{"MainThread_Default", "MainThread_PathFinder"}}},
        {"worker array after the main one",
         1,
         1,
         1,
         0,
         {{"MainThread_Default", "MainThread_PathFinder", "MainThread_DynamicNavMesh"},
          {"WorkerThread_Default", "WorkerThread_PathFinder", "WorkerThread_DynamicNavMesh"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        DefaultQueryQueueProviderConfig config;
        config.m_createWorkerThreadArray = c.worker;
        config.m_pathFinderQueue = c.pathFinder;
        config.m_dynamicNavMeshQueue = c.dynamicNavMesh;
        config.m_pathFollowerQueue = c.pathFollower;
        // The expected names still say MainThread_Default, so a configured name has no effect,
        // whereas the budget set for queue 1 does.
        config.m_queues[0].m_name = "ignored";
        config.m_queues[1].m_budgetMs = 3.0f;
        world.SetQueryQueueProvider(MakeProvider(config).Get());
        EXPECT_EQ(QueueNames(world), c.names);
        const auto &arrays = world.GetQueryQueueArrays();
        for (uptr a = 0; a < arrays.GetSize(); ++a) {
            // The main array sits at position 0 with flag 0 and the worker array at position 1
            // with flag 1, so one number serves for both checks.
            EXPECT_EQ(arrays[a]->GetWorkerFlag(), u32(a));
            EXPECT_EQ(arrays[a]->GetCollectionIndex(), i32(a));
            EXPECT_EQ(arrays[a]->GetQueue(0)->GetBudgetMs(), 1.0f);
            if (arrays[a]->GetQueueCount() > 1) {
                // The budget belongs to the role and not to one array: with a worker array
                // present, queue 1 of both arrays must show 3.0, while queue 0 keeps 1.0.
                EXPECT_EQ(arrays[a]->GetQueue(1)->GetBudgetMs(), 3.0f);
            }
        }
    }
}

TEST_F(QueryQueueSetTest, PushesFollowTheToWorkerFlag) {
    for (u8 toWorker : {0, 1}) {
        SCOPED_TRACE(int(toWorker));
        World world;
        DefaultQueryQueueProviderConfig config;
        // The worker array exists in both rounds, so only the routing flag can decide where the
        // push goes.
        config.m_createWorkerThreadArray = 1;
        config.m_queriesGoToWorkerThreadArray = toWorker;
        Ptr<DefaultQueryQueueProvider> provider = MakeProvider(config);
        world.SetQueryQueueProvider(provider.Get());
        Ptr<navtest::FakeQuery> query;
        query.Adopt(new navtest::FakeQuery());
        world.PushAsyncQuery(query.Get(), QueryQueue_PathFinder);
        QueryQueueArray *expected =
            toWorker ? provider->GetWorkerThreadArray() : provider->GetMainThreadArray();
        EXPECT_EQ(query->GetQueue(), expected->GetQueue(QueryQueue_PathFinder));
        // Locals are destroyed in reverse order, so the query handle goes before the world. The
        // push is cancelled while both still exist.
        world.CancelAsyncQuery(query.Get());
    }
}

TEST_F(QueryQueueSetTest, AQueueIndexWithoutAQueueFallsBackOnTheMainArraysLast) {
    struct Case {
        const char *what;
        u8 pathFinder, toWorker;
        u32 index;
        const char *expected;
    };
    // The fallback is the last queue of the main array, not the one with the same index. In the
    // third case index 0 would be valid in the main array, yet the query gets
    // MainThread_PathFollower. In the second only the default queue exists, so it is also the
    // last.
    const Case cases[] = {
        {"index past the queues", 1, 0, 7, "MainThread_PathFollower"},
        {"role not configured", 0, 0, QueryQueue_PathFinder, "MainThread_Default"},
        {"worker array never created", 1, 1, 0, "MainThread_PathFollower"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        DefaultQueryQueueProviderConfig config;
        config.m_pathFinderQueue = c.pathFinder;
        config.m_queriesGoToWorkerThreadArray = c.toWorker;
        Ptr<DefaultQueryQueueProvider> provider = MakeProvider(config);
        world.SetQueryQueueProvider(provider.Get());
        // Drops whatever the setup logged, so that the count below covers the two GetQueue calls
        // alone.
        log.seen.clear();
        QueryQueue *first = provider->GetQueue(nullptr, c.index, nullptr);
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first->GetName().CStr(), c.expected);
        // Asking again must give the same queue without a second log entry.
        EXPECT_EQ(provider->GetQueue(nullptr, c.index, nullptr), first);
        EXPECT_EQ(log.seen.size(), 1u); // warned once
    }
}

TEST_F(QueryQueueSetTest, ArrayMembershipOfTheWorld) {
    World world;
    Ptr<QueryQueueArray> loose;
    loose.Adopt(new QueryQueueArray());
    loose->AddToWorld();
    // This has to be checked before the removal, whose message begins with the same words.
    EXPECT_TRUE(log.Saw("You must initialize the MultiQueue before calling AddToWorld"));
    loose->RemoveFromWorld();
    EXPECT_TRUE(
        log.Saw("You must initialize the MultiQueue before calling AddToWorld() or RemoveFromWorld()"));

    Ptr<QueryQueueArray> second;
    second.Adopt(new QueryQueueArray());
    // Init ties the array to the world without listing it, which is why the removal that follows
    // finds nothing to take out.
    second->Init(&world, 2, QueryQueueArray::WorkerThread);
    second->RemoveFromWorld(); // not in the list: nothing
    second->AddToWorld();
    second->AddToWorld();
    // One array came with the world and one was added here; the repeated add leaves the count at
    // 2.
    ASSERT_EQ(world.GetQueryQueueArrays().GetSize(), 2u);
    EXPECT_EQ(second->GetCollectionIndex(), 1);

    // Copying the handle keeps the array alive once the world's list lets go of it, so its index
    // can be read afterwards.
    Ptr<QueryQueueArray> first = world.GetQueryQueueArrays()[0];
    first->RemoveFromWorld();
    ASSERT_EQ(world.GetQueryQueueArrays().GetSize(), 1u);
    EXPECT_EQ(world.GetQueryQueueArrays()[0].Get(), second.Get());
    // Removing index 0 moves the remaining array down from 1, and its stored index must follow.
    EXPECT_EQ(second->GetCollectionIndex(), 0);
    EXPECT_EQ(first->GetCollectionIndex(), -1);

    // Init again takes the array out of its world first.
    second->Init(&world, 1, QueryQueueArray::MainThread);
    EXPECT_TRUE(world.GetQueryQueueArrays().IsEmpty());
    EXPECT_EQ(second->GetQueueCount(), 1u);
    EXPECT_EQ(second->GetWorkerFlag(), 0u);
}
