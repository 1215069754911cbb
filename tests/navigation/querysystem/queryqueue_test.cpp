/*
 * Drives a QueryQueue with fake queries whose calls advance a scripted clock, so that budgets and
 * spent times come out exact. A push waits as a command until FlushCommands moves the query into
 * the queue, ProcessQueries then calls queries within the time budget, and FlushQueries pops the
 * ended ones and records the frame's time. The fixture's Frame runs these steps in that order;
 * tests that look between them call the steps themselves. Cancelling and clearing are tried at
 * different points of that path.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/fakequery.h"

#include "wendralruntime/querysystem/queryqueue.h"

#include <vector>

using namespace Ostra;
using navtest::CountingObserver;
using navtest::FakeQuery;

namespace {

class QueryQueueTest : public navtest::BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        Timer::SetTimerOverride(&clock);
        queue.Adopt(new QueryQueue());
    }
    // Undoes SetUp in reverse: the queue goes while the scripted clock is still installed, and the
    // override is lifted before the fixture, which owns the clock, is destroyed.
    void TearDown() override {
        queue.Reset();
        Timer::SetTimerOverride(nullptr);
        BaseSystemTest::TearDown();
    }

    // The returned pointer adopts the new query's first reference, so a count of 1 in the tests
    // means that the queue holds none. The query is done at its calls-th call, and each call moves
    // the clock on by costMs.
    Ptr<FakeQuery> MakeQuery(int calls = 1, i64 costMs = 1) {
        Ptr<FakeQuery> query;
        query.Adopt(new FakeQuery(calls, &clock, costMs));
        return query;
    }
    // The caller keeps the returned pointer: the query lets go of its observer when it is done,
    // and the count is read after that.
    Ptr<CountingObserver> Observe(FakeQuery &query) {
        Ptr<CountingObserver> observer;
        observer.Adopt(new CountingObserver());
        query.SetObserver(observer.Get());
        return observer;
    }
    // Flushing commands first lets a query pushed before the frame run in it; flushing queries
    // last pops it in the same frame if it finished.
    void Frame() {
        queue->FlushCommands();
        queue->ProcessQueries();
        queue->FlushQueries();
    }

    navtest::ScriptedClock clock;
    Ptr<QueryQueue> queue;
};

} // namespace

TEST_F(QueryQueueTest, RingGrowsFromFourToEightKeepingItsOrderAcrossTheWrap) {
    QueryRing<int> ring;
    EXPECT_EQ(ring.GetLastIndex(), -1);
    for (int i = 0; i < 3; ++i)
        ring.PushBack(i);
    EXPECT_EQ(ring.GetCapacity(), 4u);
    // Leaves only the 2, so the three pushes below fill the four entries exactly, 1 + 3, without
    // growing.
    ring.PopFront(2);
    for (int i = 3; i < 6; ++i)
        ring.PushBack(i); // 2 3 | 4 5 with the tail wrapped
    ASSERT_EQ(ring.GetCapacity(), 4u);
    ring.PushBack(6); // the fifth entry
    EXPECT_EQ(ring.GetCapacity(), 8u);
    std::vector<int> order;
    for (u32 i = 0; i < ring.GetCount(); ++i)
        order.push_back(ring[i]);
    // Growing has to lay the wrapped entries out again from the oldest one; copying the slots as
    // they stood would put 4 and 5 ahead of 2 and 3.
    EXPECT_EQ(order, (std::vector<int>{2, 3, 4, 5, 6}));
    ring.MakeEmpty();
    EXPECT_EQ(ring.GetCapacity(), 8u); // the storage stays for the next frames

    // The queue's rings behave alike: five pushes stay in arrival order.
    std::vector<Ptr<FakeQuery>> queries;
    for (int i = 0; i < 5; ++i) {
        queries.push_back(MakeQuery());
        queue->PushQuery(queries.back().Get());
    }
    EXPECT_EQ(queue->GetCommands().GetCapacity(), 8u);
    queue->FlushCommands();
    ASSERT_EQ(queue->GetQueryCount(), 5u);
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(queue->GetQuery(i), queries[i].Get());
}

TEST_F(QueryQueueTest, CancelWhilePushPendingEndsTheQueryAtOnce) {
    Ptr<FakeQuery> query = MakeQuery();
    queue->PushQuery(query.Get());
    EXPECT_EQ(query->GetInQueueStatus(), QueryInQueueStatus_PushPending);
    EXPECT_EQ(query->GetQueue(), queue.Get());
    queue->Cancel(query.Get());
    EXPECT_EQ(query->GetProcessStatus(), QueryProcessStatus_Canceled);
    EXPECT_EQ(query->GetInQueueStatus(), QueryInQueueStatus_NotInQueue);
    EXPECT_EQ(query->GetQueue(), nullptr);
    ASSERT_EQ(queue->GetCommands().GetCount(), 1u);
    EXPECT_FALSE(queue->GetCommands()[0].m_query); // the slot stays, empty, until the flush
    queue->FlushCommands();
    EXPECT_EQ(queue->GetQueryCount(), 0u);
    EXPECT_EQ(query->GetRefCount(), 1);
}

TEST_F(QueryQueueTest, CancellingTheRunningQueryLetsTheNextTakeItsPlace) {
    // A budget of 0 allows one call per ProcessQueries, so the first frame leaves running at one
    // call of three and next untouched.
    queue->SetBudgetMs(0.0f);
    Ptr<FakeQuery> running = MakeQuery(3), next = MakeQuery(1);
    Ptr<CountingObserver> runningDone = Observe(*running), nextDone = Observe(*next);
    queue->PushQuery(running.Get());
    queue->PushQuery(next.Get());
    Frame();
    ASSERT_EQ(running->GetProcessStatus(), QueryProcessStatus_InProgress);

    queue->Cancel(running.Get());
    EXPECT_EQ(running->GetInQueueStatus(), QueryInQueueStatus_InQueue); // until the next flush
    queue->FlushCommands();
    EXPECT_EQ(running->cancelsInProcess, 1);
    EXPECT_EQ(running->GetProcessStatus(), QueryProcessStatus_Canceled);
    EXPECT_EQ(running->GetInQueueStatus(), QueryInQueueStatus_NotInQueue);
    // The cancelled query's slot is only emptied here; FlushQueries pops it later, which is why
    // the popped count below is 2 for one finished query.
    EXPECT_EQ(queue->GetQuery(0), nullptr);
    // The empty slot costs no call, so the single call of this frame goes to next.
    queue->ProcessQueries();
    EXPECT_EQ(next->calls, 1);
    queue->FlushQueries();
    EXPECT_EQ(queue->GetPoppedCount(), 2u);
    EXPECT_EQ(queue->GetQueryCount(), 0u);
    EXPECT_EQ(running->calls, 1);
    // Cancelling does not notify the observer.
    EXPECT_EQ(runningDone->done, 0);
    EXPECT_EQ(nextDone->done, 1);
    EXPECT_EQ(next->GetInQueueStatus(), QueryInQueueStatus_NotInQueue);
}

TEST_F(QueryQueueTest, BudgetBoundsTheCallsOfAFrameButNeverBelowOne) {
    struct Case {
        float budgetMs;
        int expectedCalls;
        float expectedSpentMs;
    };
    // Each call costs 1 ms; the budget is tested after each call.
    for (const Case &c : {Case{0.0f, 1, 1.0f}, Case{2.5f, 3, 3.0f}, Case{3.0f, 4, 4.0f}}) {
        SCOPED_TRACE(c.budgetMs);
        queue.Adopt(new QueryQueue());
        queue->SetBudgetMs(c.budgetMs);
        Ptr<FakeQuery> query = MakeQuery(100, 1);
        queue->PushQuery(query.Get());
        queue->FlushCommands();
        queue->ProcessQueries();
        // The loop stops once the spent time exceeds the budget: with 2.5 the totals 1, 2 and 3
        // give three calls, while with 3.0 the third call only equals the budget and a fourth
        // follows.
        EXPECT_EQ(query->calls, c.expectedCalls);
        EXPECT_FLOAT_EQ(queue->GetSpentTimeMs(), c.expectedSpentMs);
        // Nothing finished: nothing is popped, but the frame's time is recorded.
        queue->FlushQueries();
        EXPECT_EQ(queue->GetPoppedCount(), 0u);
        EXPECT_FLOAT_EQ(queue->GetProcessTimeStat().m_current, c.expectedSpentMs);
        EXPECT_EQ(queue->GetSpentTimeMs(), 0.0f);
        queue->Clear();
    }
}

TEST_F(QueryQueueTest, QueryDoneAtItsFirstCallIsPoppedInTheSameFrame) {
    Ptr<FakeQuery> query = MakeQuery(1);
    Ptr<CountingObserver> observer = Observe(*query);
    queue->PushQuery(query.Get());
    Frame();
    EXPECT_EQ(observer->done, 1);
    EXPECT_EQ(query->GetObserver(), nullptr);
    EXPECT_EQ(query->GetProcessStatus(), QueryProcessStatus_Done);
    EXPECT_EQ(query->GetInQueueStatus(), QueryInQueueStatus_NotInQueue);
    EXPECT_EQ(query->GetQueue(), nullptr);
    EXPECT_EQ(queue->GetPoppedCount(), 1u);
    Frame();
    EXPECT_EQ(observer->done, 1);
}

TEST_F(QueryQueueTest, ClearEndsEveryQueryByItsState) {
    queue->SetBudgetMs(0.0f);
    Ptr<FakeQuery> done = MakeQuery(1), inProcess = MakeQuery(5), waiting = MakeQuery(1),
                   pushed = MakeQuery(1);
    Ptr<CountingObserver> doneObserver = Observe(*done), inProcessObserver = Observe(*inProcess);
    queue->PushQuery(done.Get());
    queue->PushQuery(inProcess.Get());
    queue->PushQuery(waiting.Get());
    queue->FlushCommands();
    queue->ProcessQueries(); // done finishes; inProcess makes its first call
    // No FlushQueries runs between the calls, so done is finished but still in the queue when
    // Clear comes.
    queue->ProcessQueries();
    queue->PushQuery(pushed.Get());
    ASSERT_EQ(inProcess->GetProcessStatus(), QueryProcessStatus_InProgress);
    // Three queries in the queue, the finished one included, plus one push command still waiting.
    EXPECT_EQ(queue->GetPendingQueryCount(), 4u);

    queue->Clear();
    EXPECT_EQ(done->GetProcessStatus(), QueryProcessStatus_Done);
    EXPECT_EQ(doneObserver->done, 1);
    EXPECT_EQ(inProcess->GetProcessStatus(), QueryProcessStatus_Canceled);
    EXPECT_EQ(inProcess->cancelsInProcess, 1);
    EXPECT_EQ(inProcessObserver->done, 0);
    EXPECT_EQ(waiting->GetProcessStatus(), QueryProcessStatus_Canceled);
    EXPECT_EQ(pushed->GetProcessStatus(), QueryProcessStatus_Canceled);
    // However a query ended, the queue must have dropped both its link to it and its reference.
    for (FakeQuery *query : {done.Get(), inProcess.Get(), waiting.Get(), pushed.Get()}) {
        EXPECT_EQ(query->GetInQueueStatus(), QueryInQueueStatus_NotInQueue);
        EXPECT_EQ(query->GetQueue(), nullptr);
        EXPECT_EQ(query->GetRefCount(), 1);
    }
    EXPECT_EQ(queue->GetPendingQueryCount(), 0u);
    EXPECT_FALSE(log.Saw("Error"));
}

TEST_F(QueryQueueTest, MisuseIsReported) {
    Ptr<QueryQueue> other;
    other.Adopt(new QueryQueue());
    Ptr<FakeQuery> query = MakeQuery();
    queue->PushQuery(query.Get());
    queue->FlushCommands();
    other->Cancel(query.Get());
    EXPECT_TRUE(log.Saw("Error, this query does not belong to this queue"));
    other->Clear();

    Ptr<FakeQuery> loose = MakeQuery();
    queue->Cancel(loose.Get());
    EXPECT_TRUE(log.Saw("Error, this query does not belong to a queue"));
    EXPECT_EQ(loose->GetProcessStatus(), QueryProcessStatus_NotStarted);
}
