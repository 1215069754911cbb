/*
 * Starts, uses and shuts down the generator's memory system on top of allocators that count their
 * calls. The fixture first takes down the library's own System, so the heap that InitHeap creates
 * can become the global one, and afterwards it checks that the blocks taken and returned balance
 * before bringing System back. The tests in between cover refused starts, the one-heap mode,
 * swapping the per-thread allocator, blocks with a header, and the whole base system running on
 * this memory. They share process-wide state (global heap, global log, static heap pointers), so
 * each has to leave it as TearDown expects.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralgeneration/common/generatorbasesystem.h"
#include "wendralgeneration/common/generatormemoryheap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace Ostra;
using navtest::CapturingLog;

namespace {
// The embedding's allocator: aligned runtime-library blocks, counted.
struct CountingSysAlloc : GeneratorSysAlloc {
    // Successful allocations and non-null frees; TearDown compares the two once the heap is down.
    int allocs = 0, frees = 0;
    void *Alloc(uptr size, uptr alignment) override {
        void *p = nullptr;
        // posix_memalign accepts just powers of two that are multiples of the pointer size, so
        // small requests such as 4 or 8 are raised to 16. A size of 0 becomes 1 because the result
        // for 0 may be null, which would look like a failure here.
        if (posix_memalign(&p, alignment < 16 ? 16 : alignment, size ? size : 1) != 0) return nullptr;
        ++allocs;
        return p;
    }
    void Free(void *p) override {
        if (p) ++frees;
        std::free(p);
    }
    // Not counted: one live block goes in and one comes out, so the allocs and frees totals still
    // match.
    void *Realloc(void *p, uptr size) override { return std::realloc(p, size); }
};

// Unlike the allocator above, this one ignores the alignment and counts every Free call, null
// included.
struct CountingTlsAlloc : ITlsAlloc {
    int allocs = 0, frees = 0;
    void *Alloc(uptr size, uptr) override {
        ++allocs;
        return std::malloc(size);
    }
    void Free(void *p) override {
        ++frees;
        std::free(p);
    }
    void *Realloc(void *p, uptr size) override { return std::realloc(p, size); }
};

// The library's own memory is down for these tests: the generator's system replaces it.
class GeneratorMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        System::Destroy();
        Log::SetGlobalLog(&log);
    }
    void TearDown() override {
        // Covers tests that leave the system up. It must come before the checks below, since the
        // root heap hands its blocks back to the owner during shutdown.
        if (GeneratorMemorySystem::Get()) owner.ShutdownHeap();
        EXPECT_EQ(MemoryHeap::GetGlobalHeap(), nullptr);
        EXPECT_EQ(owner.allocs, owner.frees);
        // The log is a fixture member and dies after TearDown, so the global pointer to it is
        // dropped first. System is then restored for whatever test runs next in the process.
        Log::SetGlobalLog(nullptr);
        System::Init(&SysAllocCrt::GetDefault());
    }
    CapturingLog log;
    CountingSysAlloc owner;
};
} // namespace

TEST_F(GeneratorMemoryTest, TheGeneratorHeapIsTheGlobalHeapWhileTheSystemIsUp) {
    ASSERT_TRUE(owner.InitHeap());
    EXPECT_TRUE(owner.IsHeapCreated());
    GeneratorMemorySystem *system = GeneratorMemorySystem::Get();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(MemoryHeap::GetGlobalHeap(), GeneratorMemory::s_generatorHeap);
    EXPECT_NE(GeneratorMemory::s_mallocHeap, GeneratorMemory::s_tlsHeap);
    EXPECT_NE(GeneratorMemory::s_tlsHeap, GeneratorMemory::s_generatorHeap);
    EXPECT_GT(owner.allocs, 0); // the root heap takes its memory from the embedding

    // Blocks of the global heap live in the root heap and belong to the generator heap.
    MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
    void *p = heap->Alloc(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap->GetHeapOf(p), heap);
    EXPECT_GE(heap->GetBlockSize(p), 100u);
    // CheckLeaksLocked returns true while a block is outstanding, so the same call gives true here
    // and false after the Free.
    EXPECT_TRUE(heap->CheckLeaksLocked());
    heap->Free(p);
    EXPECT_FALSE(heap->CheckLeaksLocked());

    // A second start is refused and changes nothing.
    EXPECT_FALSE(GeneratorMemorySystem::Init(&owner, GeneratorSysAlloc::FastMixedAlloc));
    EXPECT_TRUE(log.Saw("GeneratorMemorySystem has been already initialized  ["));
    EXPECT_EQ(GeneratorMemorySystem::Get(), system);

    // Changing the type on a running system serves to show that ShutdownHeap resets it:
    // GetAllocType gives FastMixedAlloc again afterwards.
    owner.SetAllocType(GeneratorSysAlloc::SlowSimpleAlloc);
    owner.ShutdownHeap();
    EXPECT_EQ(owner.GetAllocType(), u32(GeneratorSysAlloc::FastMixedAlloc));
    EXPECT_FALSE(owner.IsHeapCreated());
    EXPECT_EQ(GeneratorMemorySystem::Get(), nullptr);
    EXPECT_EQ(MemoryHeap::GetGlobalHeap(), nullptr);
    EXPECT_EQ(GeneratorMemory::s_generatorHeap, nullptr);
    EXPECT_EQ(GeneratorMemory::s_tlsHeap, nullptr);
    EXPECT_EQ(GeneratorMemory::s_mallocHeap, nullptr);

    // Down: refused with its text.
    GeneratorMemorySystem::Destroy();
    EXPECT_FALSE(GeneratorMemorySystem::InitTlsAlloc(nullptr));
    EXPECT_TRUE(log.Saw("GeneratorMemorySystem was not initialized  ["));
}

TEST_F(GeneratorMemoryTest, AnotherGlobalHeapBlocksTheStart) {
    // Creates the competing global heap. The Destroy at the end of the test must undo it, because
    // TearDown expects no global heap and then calls System::Init itself.
    System::Init(&SysAllocCrt::GetDefault());
    EXPECT_FALSE(owner.InitHeap());
    EXPECT_TRUE(log.Saw("GeneratorSys Heap is already created  ["));
    EXPECT_EQ(GeneratorMemorySystem::Get(), nullptr);
    System::Destroy();
}

// In this mode the malloc, thread and generator heap pointers are all one heap, so a block from
// s_tlsHeap reports the generator heap as its owner and the thread allocator is refused.
TEST_F(GeneratorMemoryTest, SlowSimpleAllocHasOneHeapAndNoThreadAllocator) {
    owner.SetAllocType(7); // anything but FastMixedAlloc
    ASSERT_TRUE(owner.InitHeap());
    EXPECT_EQ(GeneratorMemory::s_mallocHeap, GeneratorMemory::s_generatorHeap);
    EXPECT_EQ(GeneratorMemory::s_tlsHeap, GeneratorMemory::s_generatorHeap);
    CountingTlsAlloc tls;
    EXPECT_FALSE(GeneratorMemorySystem::InitTlsAlloc(&tls));
    EXPECT_TRUE(log.Saw("InitTlsAlloc(): GeneratorSysAlloc was setup with SetAllocType(SlowSimpleAlloc). Use "
                        "FastMixedAlloc instead. "));
    GeneratorMemorySystem::ClearTlsAlloc(); // touches no heap
    void *p = GeneratorMemory::s_tlsHeap->Alloc(64);
    EXPECT_EQ(GeneratorMemory::s_tlsHeap->GetHeapOf(p), GeneratorMemory::s_generatorHeap);
    GeneratorMemory::s_tlsHeap->Free(p);
    EXPECT_EQ(tls.allocs, 0);
}

TEST_F(GeneratorMemoryTest, TheThreadHeapFollowsTheInstalledAllocator) {
    ASSERT_TRUE(owner.InitHeap());
    // Fetched once and used throughout: the heap object stays the same while the allocator behind
    // it changes.
    MemoryHeap *tlsHeap = GeneratorMemory::s_tlsHeap;
    CountingTlsAlloc first, second;
    GeneratorMemorySystem::ClearTlsAlloc(); // nothing installed: no change
    EXPECT_EQ(GeneratorMemorySystem::Get()->GetTlsAlloc(), nullptr);

    ASSERT_TRUE(GeneratorMemorySystem::InitTlsAlloc(&first));
    // Installing the same allocator again is accepted; a different one is refused until the first
    // is released.
    EXPECT_TRUE(GeneratorMemorySystem::InitTlsAlloc(&first));
    EXPECT_FALSE(GeneratorMemorySystem::InitTlsAlloc(&second));
    EXPECT_TRUE(log.Saw("InitTlsAlloc(): ITlsAlloc has already been set, it's illegal to change it "));
    void *p = tlsHeap->Alloc(48);
    // The realloc goes uncounted, so the three calls leave first at one alloc and one free.
    p = tlsHeap->Realloc(p, 96);
    tlsHeap->Free(p);
    EXPECT_EQ(first.allocs, 1);
    EXPECT_EQ(first.frees, 1);

    // Released: malloc serves the thread heap, and another allocator may be installed.
    GeneratorMemorySystem::ShutdownTlsAlloc();
    EXPECT_EQ(GeneratorMemorySystem::Get()->GetTlsAlloc(), nullptr);
    tlsHeap->Free(tlsHeap->Alloc(48));
    EXPECT_EQ(first.allocs, 1);
    EXPECT_EQ(second.allocs, 0);
    EXPECT_TRUE(GeneratorMemorySystem::InitTlsAlloc(&second));
    tlsHeap->Free(tlsHeap->Alloc(16));
    EXPECT_EQ(second.allocs, 1);
    // Made while second is still in scope: both allocators are locals, gone by the time TearDown
    // shuts the heap down.
    GeneratorMemorySystem::ClearTlsAlloc();
}

TEST_F(GeneratorMemoryTest, HeaderBlocksKeepTheirAlignmentAndFindTheirHeap) {
    ASSERT_TRUE(owner.InitHeap());
    MemoryHeap *heap = GeneratorMemory::s_generatorHeap;
    // Covers an alignment below, at and above the root heap's 16 bytes.
    for (uptr alignment : {uptr(8), uptr(16), uptr(64)}) {
        SCOPED_TRACE(alignment);
        auto *p = static_cast<char *>(GeneratorMemory::AllocWithHeader(heap, 40, alignment));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(uintptr_t(p) % alignment, 0u);
        EXPECT_EQ(GeneratorMemory::GetHeaderHeap(p), heap);
        std::memset(p, 0x5a, 40);
        // Neither heap nor alignment is passed, so both have to be recovered from the block
        // itself. Bytes 0 and 39 are the ends of the old 40-byte content and must survive the
        // growth. 0x5a is below 0x80, so the comparisons also hold where char is signed.
        p = static_cast<char *>(GeneratorMemory::ReallocWithHeader(p, 4000));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(uintptr_t(p) % alignment, 0u);
        EXPECT_EQ(GeneratorMemory::GetHeaderHeap(p), heap);
        EXPECT_EQ(p[0], 0x5a);
        EXPECT_EQ(p[39], 0x5a);
        GeneratorMemory::FreeWithHeader(p);
    }
    // The default alignment is the root heap's 16 bytes.
    void *q = GeneratorMemory::AllocWithHeader(heap, 1);
    EXPECT_EQ(uintptr_t(q) % 16, 0u);
    GeneratorMemory::FreeWithHeader(q);
    EXPECT_FALSE(heap->CheckLeaksLocked());
}

TEST_F(GeneratorMemoryTest, TheGeneratorBaseSystemRunsOnTheGeneratorsMemory) {
    // The log reaches the system through config.log here, so the pointer set by SetUp is removed
    // first.
    Log::SetGlobalLog(nullptr);
    BaseSystemConfig config;
    config.log = &log;
    GeneratorBaseSystem::Init(config, owner);
    ASSERT_TRUE(GeneratorBaseSystem::IsInitialized());
    EXPECT_TRUE(owner.IsHeapCreated());
    EXPECT_EQ(MemoryHeap::GetGlobalHeap(), GeneratorMemory::s_generatorHeap);
    // Takes the heap down as well, so TearDown finds no system and skips its own ShutdownHeap.
    GeneratorBaseSystem::Destroy();
    EXPECT_FALSE(System::hasMemoryLeaks);
    EXPECT_FALSE(owner.IsHeapCreated());
    EXPECT_EQ(GeneratorMemorySystem::Get(), nullptr);
}
