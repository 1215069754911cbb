/*
 * Checks that reference-counted objects are destroyed exactly once, at the last release, for the
 * thread-safe, the single-threaded and the weakly referenced base. Destructors add to one shared
 * counter, which each test sets to zero before it creates objects.
 */
#include "wendralruntime/base/refcount.h"
#include "wendralruntime/memory/memoryheap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Ostra;

namespace {
// Atomic because in the racing test the destructor runs on whichever thread releases last.
std::atomic<int> s_destroyed{0};

struct Counted : RefCountImpl {
    ~Counted() override { ++s_destroyed; }
};
struct CountedNTS : RefCountNTSImpl {
    ~CountedNTS() override { ++s_destroyed; }
};
struct Weakly : RefCountWeakSupportImpl {
    ~Weakly() override { ++s_destroyed; }
};
} // namespace

TEST(RefCount, LastReleaseDestroysOnce) {
    s_destroyed = 0;
    // A new object starts with one reference, so after AddRef it takes two releases to destroy it.
    auto *a = new Counted;
    a->AddRef();
    a->Release();
    EXPECT_EQ(s_destroyed, 0);
    a->Release();
    EXPECT_EQ(s_destroyed, 1);

    const CountedNTS *b = new CountedNTS;
    b->Release(); // releasable through a const reference
    EXPECT_EQ(s_destroyed, 2);
}

TEST(RefCount, RacingReleasesDestroyOnce) {
    for (int round = 0; round < 200; ++round) {
        s_destroyed = 0;
        auto *a = new Counted;
        a->AddRef();
        // Holds both threads in a spin until they exist, so that their releases overlap as closely
        // as possible. Each thread gives up one of the two references.
        std::atomic<bool> go{false};
        auto release = [&] {
            while (!go) {
            }
            a->Release();
        };
        std::thread t1(release), t2(release);
        go = true;
        t1.join();
        t2.join();
        ASSERT_EQ(s_destroyed, 1);
    }
}

TEST(RefCount, PtrCountsAndSelfAssignmentIsSafe) {
    s_destroyed = 0;
    auto *raw = new Counted;
    {
        Ptr<Counted> p;
        // Adopt takes over the initial reference without adding one; the copy into q then makes
        // the count 2.
        p.Adopt(raw);
        Ptr<Counted> q = p;
        EXPECT_EQ(raw->GetRefCount(), 2);
        q = q;
        q = q.Get();
        EXPECT_EQ(raw->GetRefCount(), 2);
        q.Reset();
        EXPECT_EQ(raw->GetRefCount(), 1);
    }
    EXPECT_EQ(s_destroyed, 1);
}

TEST(RefCount, WeakProxyOutlivesItsObject) {
    s_destroyed = 0;
    MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
    // Taken before the object exists, so the last comparison covers the object and its proxy.
    const uptr usedBefore = heap->GetTotalUsedSpace();
    auto *w = new Weakly;
    WeakProxy *proxy = w->GetWeakProxy();
    ASSERT_NE(proxy, nullptr);
    // One reference belongs to the object and one to the caller. Every GetWeakProxy call adds one
    // that the caller must release.
    EXPECT_EQ(proxy->count, 2);
    EXPECT_EQ(proxy->object, w);
    EXPECT_EQ(w->GetWeakProxy(), proxy);
    EXPECT_EQ(proxy->count, 3);
    proxy->Release();
    // Destroying the object clears the proxy's pointer and drops the object's own reference, which
    // leaves the count at 1.
    w->Release();
    EXPECT_EQ(s_destroyed, 1);
    EXPECT_EQ(proxy->object, nullptr);
    EXPECT_EQ(proxy->count, 1);
    proxy->Release(); // the last holder frees it
    EXPECT_EQ(heap->GetTotalUsedSpace(), usedBefore);

    auto *plain = new Weakly;
    plain->Release(); // never handed out a proxy
    EXPECT_EQ(s_destroyed, 2);
}
