/*
 * Checks the registry of named allocators and the behaviour of the Allocator base class.
 * RegistryScope swaps its own list into the global pointer, so allocators created while it lives
 * link themselves there and names() can read them back in list order. Allocators made before the
 * scope or surviving it test that unlinking copes with a missing or replaced registry. The
 * remaining tests cover make_new and make_delete, null arguments and the base lock operations,
 * which end in an assertion.
 */
#include "foundation/collection/array.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <string>
#include <vector>

using namespace tarrowen;
using tarrowen::test::CrashCapture;
using tarrowen::test::TestAllocator;

namespace {

// Installs a registry for the test's lifetime and restores the previous one after.
struct RegistryScope {
    AllocatorList list;
    AllocatorList *saved;
    // The old pointer is saved in the initializer, before the body overwrites it.
    RegistryScope() : saved(memory_globals::allocator_list) { memory_globals::allocator_list = &list; }
    ~RegistryScope() { memory_globals::allocator_list = saved; }

    std::vector<std::string> names() {
        std::vector<std::string> out;
        // The callback captures nothing and can pass as a plain function pointer; the result
        // vector travels through the user argument.
        for_each_allocator(
            [](Allocator &a, void *u) { static_cast<std::vector<std::string> *>(u)->push_back(a.name); },
            &out);
        return out;
    }
};

} // namespace

TEST(AllocatorRegistry, NewestFirstAndUnlinkInTheMiddle) {
    // Declared first, so the list outlives the allocators that unlink from it.
    RegistryScope registry;
    TestAllocator a("A");
    TestAllocator c_kept("C0");
    {
        TestAllocator *b = new TestAllocator("B");
        TestAllocator c("C");
        EXPECT_EQ(registry.names(), (std::vector<std::string>{"C", "B", "C0", "A"}));
        // B stands between C and C0, so both neighbours have to be joined. It is on the heap so
        // that it can go before the newer C.
        delete b;
        EXPECT_EQ(registry.names(), (std::vector<std::string>{"C", "C0", "A"}));
    }
    EXPECT_EQ(registry.names(), (std::vector<std::string>{"C0", "A"}));
}

TEST(AllocatorRegistry, AnonymousAndUnregisteredAllocatorsStayOutOfTheList) {
    auto *early = new TestAllocator("early"); // before the registry exists
    {
        RegistryScope registry;
        // A null name keeps an allocator out of the list.
        TestAllocator anonymous(nullptr);
        TestAllocator named("named");
        EXPECT_EQ(registry.names(), (std::vector<std::string>{"named"}));
        delete early; // never linked: must not touch the list
        EXPECT_EQ(registry.names(), (std::vector<std::string>{"named"}));
        early = new TestAllocator("late");
        EXPECT_EQ(registry.names(), (std::vector<std::string>{"late", "named"}));
    }
    delete early; // the registry is gone: unlinks nothing
}

TEST(Allocator, DefaultsAndMakeDelete) {
    TestAllocator a;
    EXPECT_EQ(a.deallocate(nullptr), 0u);
    EXPECT_FALSE(a.is_temporary());
    void *p = a.allocate_pointer(24, 8);
    EXPECT_EQ(a.used_size(), 24u);
    EXPECT_EQ(a.deallocate_pointer(p), 24u);

    struct Counted {
        explicit Counted(int *d) : destroyed(d) {}
        int *destroyed;
        virtual ~Counted() { ++*destroyed; }
    };
    int destroyed = 0;
    Counted *object = make_new<Counted>(a, &destroyed);
    make_delete(a, object);
    // Deleting null must do nothing: the destructor count stays at the 1 from the line above.
    make_delete<Counted>(a, nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(a.blocks.empty());
}

TEST(Allocator, BaseLockOperationsAssert) {
    CrashCapture capture;
    TestAllocator a;
    struct Case {
        void (*call)(Allocator &);
        const char *function;
    } cases[] = {
        {[](Allocator &x) { x.lock(); }, "tarrowen::Allocator::lock"},
        {[](Allocator &x) { x.locked_allocate(8, 8); }, "tarrowen::Allocator::locked_allocate"},
        {[](Allocator &x) { x.locked_deallocate(nullptr); }, "tarrowen::Allocator::locked_deallocate"},
        {[](Allocator &x) { x.unlock(); }, "tarrowen::Allocator::unlock"},
    };
    for (const Case &c : cases) {
        // One capture serves all four cases, so earlier reports have to go before the count is
        // checked.
        capture.reports.clear();
        EXPECT_EQ(capture.exit_code_of([&] { c.call(a); }), 0xFA718003u);
        ASSERT_EQ(capture.reports.size(), 1u);
        EXPECT_EQ(capture.reports[0].message, "This allocator doesn't have lock/unlock implemented.");
        // The four operations share one message; the function name in the details tells which of
        // them asserted.
        EXPECT_NE(capture.reports[0].details.find(std::string("in function `") + c.function + "`"),
                  std::string::npos)
            << capture.reports[0].details;
    }
}
