/*
 * Runs the TBB-backed parallel loop and memory interface through their life cycle. Elements are
 * plain indices disguised as pointers, so a functor can count how often each index is visited and
 * report failure for chosen ones. The fixture makes a fresh executor per test but leaves Init to
 * the test, because the loop's refusal before Init and after Terminate is part of what is checked.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralgeneration/generator/tbbmemoryinterface.h"
#include "wendralgeneration/generator/tbbparallelforinterface.h"

#include <atomic>
#include <cstdint>
#include <vector>

using namespace Ostra;
using navtest::BaseSystemTest;

namespace {
// Counts the visits of each element; elements listed in failing report failure.
struct CountingFunctor : IParallelElementFunctor {
    // The vector gets its full size here, because atomics can be neither copied nor moved and so
    // it could not grow later.
    explicit CountingFunctor(size_t count) : visits(count) {}
    std::vector<std::atomic<int>> visits;
    std::vector<size_t> failing;
    bool DoOneElement(void *element) override {
        // The pointer is the index itself and is not dereferenced; it must be below the size of
        // visits.
        const size_t i = reinterpret_cast<uintptr_t>(element);
        visits[i].fetch_add(1);
        for (size_t f : failing)
            if (f == i) return false;
        return true;
    }
};

// Element 0 becomes a null pointer, so the loop under test has to hand null on like any other
// element.
std::vector<void *> Elements(size_t count) {
    std::vector<void *> elements(count);
    for (size_t i = 0; i < count; ++i)
        elements[i] = reinterpret_cast<void *>(uintptr_t(i));
    return elements;
}

class ParallelForTest : public BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        executor = new TbbParallelForInterface();
    }
    void TearDown() override {
        executor->Terminate();
        executor->Release();
        BaseSystemTest::TearDown();
    }
    TbbParallelForInterface *executor = nullptr;
};
} // namespace

TEST_F(ParallelForTest, RefusesBeforeInitAndVisitsEveryElementOnceAfter) {
    std::vector<void *> elements = Elements(10000);
    CountingFunctor functor(10000);
    // Without Init the loop returns 0 and calls nothing, which the untouched counter of element 0
    // confirms.
    EXPECT_EQ(executor->ParallelFor(elements.data(), 5, functor), 0);
    EXPECT_EQ(functor.visits[0].load(), 0);

    ASSERT_EQ(executor->Init(), 1);
    // An empty loop counts as success, unlike a loop that is refused.
    EXPECT_EQ(executor->ParallelFor(elements.data(), 0, functor), 1);
    for (size_t count : {size_t(1), size_t(5), size_t(10000)}) {
        CountingFunctor each(count);
        EXPECT_EQ(executor->ParallelFor(elements.data(), count, each), 1);
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(each.visits[i].load(), 1) << "count " << count << " element " << i;
    }
}

TEST_F(ParallelForTest, FailingElementsStopNoOtherAndAreCounted) {
    executor->Init();
    std::vector<void *> elements = Elements(100);
    CountingFunctor functor(100);
    functor.failing = {0, 37, 99};
    // The result is 1 although three elements fail: failures show in the separate count, not in
    // the return value.
    EXPECT_EQ(executor->ParallelFor(elements.data(), 100, functor), 1);
    for (size_t i = 0; i < 100; ++i)
        EXPECT_EQ(functor.visits[i].load(), 1);
    EXPECT_EQ(executor->GetFailedElementCount(), 3u);

    // The count is the last loop's.
    CountingFunctor clean(100);
    executor->ParallelFor(elements.data(), 100, clean);
    EXPECT_EQ(executor->GetFailedElementCount(), 0u);
}

TEST_F(ParallelForTest, InitRestartsAndTerminateStops) {
    executor->Init();
    executor->Init(); // one arena, restarted
    EXPECT_TRUE(executor->IsInitialized());
    std::vector<void *> elements = Elements(64);
    CountingFunctor functor(64);
    EXPECT_EQ(executor->ParallelFor(elements.data(), 64, functor), 1);
    EXPECT_EQ(executor->Terminate(), 1);
    EXPECT_EQ(executor->Terminate(), 1);
    EXPECT_FALSE(executor->IsInitialized());
    EXPECT_EQ(executor->ParallelFor(elements.data(), 64, functor), 0);
    // Still 1 from the loop before Terminate; a refused loop that ran anyway would have made it 2.
    EXPECT_EQ(functor.visits[63].load(), 1);
}

TEST_F(ParallelForTest, MemoryInterfaceAlignsToAtLeastEightBytes) {
    TbbMemoryInterface *memory = new TbbMemoryInterface();
    for (uptr alignment : {uptr(1), uptr(8), uptr(64), uptr(4096)}) {
        void *p = memory->Alloc(100, alignment);
        ASSERT_NE(p, nullptr);
        // An alignment of 1 is raised to 8, while 64 and 4096 are expected as asked.
        const uptr expected = alignment < 8 ? 8 : alignment;
        EXPECT_EQ(reinterpret_cast<uptr>(p) % expected, 0u) << alignment;
        memory->Free(p);
    }
    char *p = static_cast<char *>(memory->Alloc(16));
    for (int i = 0; i < 16; ++i)
        p[i] = char(i);
    // Growing to 1 MiB may move the block, so p is replaced; byte 15, the last one written, must
    // survive the move.
    p = static_cast<char *>(memory->Realloc(p, 1 << 20));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[15], 15);
    memory->Free(p);
    memory->Release();
}
