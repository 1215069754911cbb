/*
 * Brings up and tears down the generator's heaps, and prefixes blocks with the heap they came
 * from. GeneratorSysAlloc::InitHeap leads to GeneratorMemorySystem::Init, which has the heap
 * engine build a root heap on the owner's raw operations, wraps it in a forwarding heap and makes
 * that the global one. Destroy takes the heaps down again, and a per-thread allocator can be
 * plugged in or taken out in between. The state is shared through static pointers, without locks.
 * The header functions need only the block to find its heap again.
 */
#include "wendralgeneration/common/generatormemoryheap.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/system.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

namespace Ostra {

MemoryHeap *GeneratorMemory::s_mallocHeap = nullptr;
MemoryHeap *GeneratorMemory::s_tlsHeap = nullptr;
MemoryHeap *GeneratorMemory::s_generatorHeap = nullptr;
GeneratorMemorySystem *GeneratorMemorySystem::s_system = nullptr;

namespace {
// Static storage, because the system object has to exist before there is a heap to put it in. Init
// constructs it here and Destroy runs the destructor by hand.
alignas(GeneratorMemorySystem) unsigned char s_systemStorage[sizeof(GeneratorMemorySystem)];

// malloc already covers alignments up to that of max_align_t; larger ones need posix_memalign,
// which takes only powers of two that are multiples of the pointer size. A size of 0 becomes 1, so
// null means failure. std::free takes back both sorts of block.
void *CrtAlloc(uptr size, uptr alignment) {
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size ? size : 1);
    void *p = nullptr;
    return posix_memalign(&p, alignment, size ? size : 1) == 0 ? p : nullptr;
}
} // namespace

// One of the generator's heaps. Kind 0 is the runtime library's allocator; kind 1 the per-thread
// allocator when one is installed, the runtime library's otherwise; kind 2 forwards everything to
// the root heap and stands for it: a block of the root heap belongs to this heap.
class GeneratorMemoryHeap final : public MemoryHeap {
public:
    enum Kind : u32 { Kind_Malloc = 0, Kind_Tls = 1, Kind_Generator = 2 };

    static GeneratorMemoryHeap *Create(const char *name, Kind kind, MemoryHeap *root) {
        void *storage = std::malloc(sizeof(GeneratorMemoryHeap));
        return storage ? new (storage) GeneratorMemoryHeap(name, kind, root) : nullptr;
    }
    static void Destroy(GeneratorMemoryHeap *heap) {
        if (!heap) return;
        heap->~GeneratorMemoryHeap();
        std::free(heap);
    }

    void SetTlsTarget(ITlsAlloc *target) { m_tlsTarget = target; }

    void CreateArena(uptr index, SysAllocSegments *allocator) override {
        if (m_root) m_root->CreateArena(index, allocator);
    }
    void DestroyArena(uptr index) override {
        if (m_root) m_root->DestroyArena(index);
    }
    bool IsArenaEmpty(uptr index) override { return m_root ? m_root->IsArenaEmpty(index) : true; }
    MemoryHeap *CreateHeap(const char *name, const HeapDesc &desc) override {
        return m_root ? m_root->CreateHeap(name, desc) : nullptr;
    }
    void SetLimitHandler(HeapLimitHandler *handler) override {
        if (m_root) m_root->SetLimitHandler(handler);
    }
    void SetLimit(uptr limit) override {
        if (m_root) m_root->SetLimit(limit);
    }
    // The memory system owns the heap: references never destroy it.
    void AddRef() override { ++m_refCount; }
    void Release() override { --m_refCount; }

    void *Alloc(uptr size, uptr alignment, const AllocInfo *info) override {
        if (m_root) return m_root->Alloc(size, alignment, info);
        if (m_tlsTarget) return m_tlsTarget->Alloc(size, alignment);
        return CrtAlloc(size, alignment);
    }
    void *Alloc(uptr size, const AllocInfo *info) override { return Alloc(size, 8, info); }
    void *Realloc(void *p, uptr size) override {
        if (m_root) return m_root->Realloc(p, size);
        if (m_tlsTarget) return m_tlsTarget->Realloc(p, size);
        return std::realloc(p, size);
    }
    void Free(void *p) override {
        if (m_root)
            m_root->Free(p);
        else if (m_tlsTarget)
            m_tlsTarget->Free(p);
        else
            std::free(p);
    }
    void *AllocInHeapOf(const void *address, uptr size, uptr alignment, const AllocInfo *info) override {
        return m_root ? m_root->AllocInHeapOf(address, size, alignment, info) : Alloc(size, alignment, info);
    }
    void *AllocInHeapOf(const void *address, uptr size, const AllocInfo *info) override {
        return AllocInHeapOf(address, size, 8, info);
    }
    MemoryHeap *GetHeapOf(const void *address) override {
        if (!m_root) return this;
        MemoryHeap *heap = m_root->GetHeapOf(address);
        // The root heap is reported as this one, which stands in for it as the global heap; other
        // heaps are returned as they are.
        return heap == m_root ? this : heap;
    }
    uptr GetBlockSize(void *p) override {
        if (m_root) return m_root->GetBlockSize(p);
        // ITlsAlloc has no size query, so 0 stands for an unknown size. The runtime library's
        // figure is the usable size, which can be more than was asked for.
        return m_tlsTarget ? 0 : malloc_usable_size(p);
    }
    void *AllocFromSystem(uptr size) override {
        return m_root ? m_root->AllocFromSystem(size) : std::malloc(size);
    }
    void FreeToSystem(void *p, uptr size) override {
        if (m_root)
            m_root->FreeToSystem(p, size);
        else
            std::free(p);
    }
    bool ReportStats(StatBag &bag) override { return m_root && m_root->ReportStats(bag); }
    uptr GetLocalFootprint() override { return m_root ? m_root->GetLocalFootprint() : 0; }
    uptr GetTotalFootprint() override { return m_root ? m_root->GetTotalFootprint() : 0; }
    uptr GetLocalUsedSpace() override { return m_root ? m_root->GetLocalUsedSpace() : 0; }
    uptr GetTotalUsedSpace() override { return m_root ? m_root->GetTotalUsedSpace() : 0; }
    void GetRootStats(HeapRootStats &stats) override {
        if (m_root) m_root->GetRootStats(stats);
    }
    void VisitMemory(HeapMemVisitor *visitor, u32 flags) override {
        if (m_root) m_root->VisitMemory(visitor, flags);
    }
    void VisitRootSegments(HeapSegVisitor *visitor) override {
        if (m_root) m_root->VisitRootSegments(visitor);
    }
    void VisitHeapSegments(HeapSegVisitor *visitor) override {
        if (m_root) m_root->VisitHeapSegments(visitor);
    }
    void SetObserver(void *observer) override {
        if (m_root) m_root->SetObserver(observer);
    }
    // The memory system destroys its heaps itself.
    void DestroySelf() override {}
    void FinalCheck() override {
        if (m_root) m_root->FinalCheck();
    }
    void ReleaseCachedMemory() override {
        if (m_root) m_root->ReleaseCachedMemory();
    }
    bool CheckLeaks() override { return m_root && m_root->CheckLeaksLocked(); }
    void CheckIntegrity() override {
        if (m_root) m_root->CheckIntegrity();
    }
    void AddExcludedStats(HeapRootStats &stats) override {
        if (m_root) m_root->AddExcludedStats(stats);
    }

private:
    // The description comes from root when there is one, but root itself is kept only for
    // Kind_Generator. That makes m_root the switch between forwarding and allocating in the
    // methods above.
    GeneratorMemoryHeap(const char *name, Kind kind, MemoryHeap *root)
        : MemoryHeap(name, nullptr, root ? root->GetDesc() : HeapDesc(), sizeof(GeneratorMemoryHeap)),
          m_root(kind == Kind_Generator ? root : nullptr) {}

    MemoryHeap *m_root;
    ITlsAlloc *m_tlsTarget = nullptr;
};

// Header: the heap's address in the 8 bytes in front of the block; a header longer than 8 bytes
// (alignment above 8) sets the address's low bit and keeps its length in the 8 bytes before that.
namespace {
// Free for use because a MemoryHeap is aligned to more than one byte, so bit 0 of its address is
// 0.
constexpr uptr LongHeaderBit = 1;

// For a power of two the result is a multiple of the alignment, so the address after the header is
// aligned when the block is: 4 gives 8, 16 gives 16, 64 gives 64.
uptr HeaderSize(uptr alignment) {
    return alignment > 8 ? alignment : 8;
}

uptr ReadWord(const void *at) {
    uptr word;
    std::memcpy(&word, at, sizeof(word));
    return word;
}

void WriteWord(void *at, uptr word) {
    std::memcpy(at, &word, sizeof(word));
}

// With alignment 32 and a block at 0x1000, p is 0x1020: 0x1018 holds the heap's address plus 1 and
// 0x1010 holds 32. With alignment 16 the two words fill the header exactly. With 8 there is room
// for the address alone, so the bit stays 0. A failed allocation passes through as null.
void *Fill(void *block, MemoryHeap *heap, uptr header) {
    if (!block) return nullptr;
    char *p = static_cast<char *>(block) + header;
    WriteWord(p - 8, uptr(heap) | (header > 8 ? LongHeaderBit : 0));
    if (header > 8) WriteWord(p - 16, header);
    return p;
}

uptr ReadHeaderSize(const void *p) {
    const char *c = static_cast<const char *>(p);
    return (ReadWord(c - 8) & LongHeaderBit) ? ReadWord(c - 16) : 8;
}
} // namespace

void *GeneratorMemory::AllocWithHeader(MemoryHeap *heap, uptr size, uptr alignment) {
    // Rejects alignments that aren't a power of two; 0 passes and gets the 8-byte header.
    if (!heap || (alignment & (alignment - 1)) != 0) return nullptr;
    const uptr header = HeaderSize(alignment);
    // Without this test size + header could wrap round and yield a block too small for its
    // content.
    if (size > ~uptr(0) - header) return nullptr;
    return Fill(heap->Alloc(size + header, alignment, nullptr), heap, header);
}

// Masks the low bit, which describes the header and isn't part of the address. A non-null p must
// come from AllocWithHeader or ReallocWithHeader, as the word in front of it is read unchecked.
MemoryHeap *GeneratorMemory::GetHeaderHeap(const void *p) {
    return p ? reinterpret_cast<MemoryHeap *>(ReadWord(static_cast<const char *>(p) - 8) & ~LongHeaderBit)
             : nullptr;
}

void *GeneratorMemory::ReallocWithHeader(void *p, uptr size) {
    if (!p) return nullptr;
    MemoryHeap *heap = GetHeaderHeap(p);
    const uptr header = ReadHeaderSize(p);
    void *block = static_cast<char *>(p) - header;
    if (size > ~uptr(0) - header) return nullptr;
    // Resizing in the heap may move the block, so Fill works out p again from the new start. A
    // block with a 64-byte header in a heap whose minimum alignment is 16 takes the path below
    // instead.
    if (header <= heap->GetDesc().minAlignment)
        return Fill(heap->Realloc(block, size + header), heap, header);
    // A heap only keeps its own minimum alignment when it moves a block.
    void *moved = AllocWithHeader(heap, size, header);
    // On failure the old block is still intact and stays with the caller.
    if (!moved) return nullptr;
    const uptr oldSize = heap->GetBlockSize(block) - header;
    std::memcpy(moved, p, oldSize < size ? oldSize : size);
    heap->Free(block);
    return moved;
}

void GeneratorMemory::FreeWithHeader(void *p) {
    if (!p) return;
    GetHeaderHeap(p)->Free(static_cast<char *>(p) - ReadHeaderSize(p));
}

bool GeneratorSysAlloc::InitHeap() {
    m_heapCreated = true;
    return GeneratorMemorySystem::Init(this, m_allocType);
}

void GeneratorSysAlloc::ShutdownHeap() {
    // Back to the default, so SlowSimpleAlloc has to be chosen again before the next start.
    m_allocType = FastMixedAlloc;
    m_heapCreated = false;
    GeneratorMemorySystem::Destroy();
}

bool GeneratorMemorySystem::Init(GeneratorSysAlloc *owner, u32 allocType) {
    if (s_system) {
        OSTRA_LOG_ERROR("GeneratorMemorySystem has been already initialized ");
        return false;
    }
    if (MemoryHeap::GetGlobalHeap()) {
        OSTRA_LOG_ERROR("GeneratorSys Heap is already created ");
        return false;
    }
    GeneratorMemorySystem *system = new (s_systemStorage) GeneratorMemorySystem();
    system->m_owner = owner;
    // Has to be set before StartHeapSystem, as the adapter passes its Alloc, Free and Realloc on
    // to owner without a check.
    system->m_adapter.owner = owner;
    system->m_allocType = allocType;
    s_system = system;

    // The library's own global-heap description: alignment 16, 16 KiB granules, large blocks from 256 KiB.
    const MemoryHeap::HeapDesc desc = System::GetDefaultHeapDesc();
    // The heap engine publishes its new heap as the global one; the generator heap takes that place.
    MemoryHeap *previous = MemoryHeap::GetGlobalHeap();
    system->m_adapter.StartHeapSystem(desc);
    system->m_rootHeap = MemoryHeap::GetGlobalHeap();
    MemoryHeap::SetGlobalHeap(previous);
    if (!system->m_rootHeap) return false;

    if (allocType == GeneratorSysAlloc::FastMixedAlloc) {
        system->m_mallocHeap =
            GeneratorMemoryHeap::Create("GeneratorMalloc", GeneratorMemoryHeap::Kind_Malloc, nullptr);
        system->m_tlsHeap =
            GeneratorMemoryHeap::Create("GeneratorTls", GeneratorMemoryHeap::Kind_Tls, nullptr);
    }
    system->m_generatorHeap =
        GeneratorMemoryHeap::Create("Generator", GeneratorMemoryHeap::Kind_Generator, system->m_rootHeap);
    // With SlowSimpleAlloc the system's own m_mallocHeap and m_tlsHeap stay null, and only the
    // public pointers share the generator heap. Destroy therefore frees it once.
    if (allocType == GeneratorSysAlloc::FastMixedAlloc) {
        GeneratorMemory::s_mallocHeap = system->m_mallocHeap;
        GeneratorMemory::s_tlsHeap = system->m_tlsHeap;
    } else {
        GeneratorMemory::s_mallocHeap = system->m_generatorHeap;
        GeneratorMemory::s_tlsHeap = system->m_generatorHeap;
    }
    GeneratorMemory::s_generatorHeap = system->m_generatorHeap;
    MemoryHeap::SetGlobalHeap(system->m_generatorHeap);
    return GeneratorMemory::s_mallocHeap && GeneratorMemory::s_tlsHeap && GeneratorMemory::s_generatorHeap;
}

bool GeneratorMemorySystem::IsInitialized() {
    if (!s_system) {
        OSTRA_LOG_ERROR("GeneratorMemorySystem was not initialized ");
        return false;
    }
    if (!MemoryHeap::GetGlobalHeap()) {
        OSTRA_LOG_ERROR("GeneratorSys Heap was not created ");
        return false;
    }
    return true;
}

void GeneratorMemorySystem::Destroy() {
    if (!IsInitialized()) return;
    GeneratorMemorySystem *system = s_system;
    // Cleared first, so the global pointer doesn't name a heap that is being destroyed. The
    // wrappers go before the root, since the generator heap still points to it.
    MemoryHeap::SetGlobalHeap(nullptr);
    GeneratorMemoryHeap::Destroy(system->m_generatorHeap);
    GeneratorMemory::s_generatorHeap = nullptr;
    GeneratorMemoryHeap::Destroy(system->m_tlsHeap);
    GeneratorMemory::s_tlsHeap = nullptr;
    GeneratorMemoryHeap::Destroy(system->m_mallocHeap);
    GeneratorMemory::s_mallocHeap = nullptr;
    // The heap engine tears down the global heap: the root heap is that for the moment.
    MemoryHeap::SetGlobalHeap(system->m_rootHeap);
    system->m_adapter.StopHeapSystem();
    MemoryHeap::SetGlobalHeap(nullptr);
    // Ends the object without giving memory back, as its storage is static; a null s_system lets
    // Init build a new one there.
    system->~GeneratorMemorySystem();
    s_system = nullptr;
}

bool GeneratorMemorySystem::InitTlsAlloc(ITlsAlloc *allocator) {
    if (!IsInitialized()) return false;
    GeneratorMemorySystem *system = s_system;
    // Also accepts null while no allocator is set, in either mode and without effect.
    if (system->m_tlsAlloc == allocator) return true;
    if (system->m_tlsAlloc) {
        OSTRA_LOG_ERROR("InitTlsAlloc(): ITlsAlloc has already been set, it's illegal to change it ");
        return false;
    }
    if (system->m_allocType != GeneratorSysAlloc::FastMixedAlloc) {
        OSTRA_LOG_ERROR("InitTlsAlloc(): GeneratorSysAlloc was setup with SetAllocType(SlowSimpleAlloc). Use "
                        "FastMixedAlloc instead. ");
        return false;
    }
    system->m_tlsAlloc = allocator;
    system->m_tlsHeap->SetTlsTarget(allocator);
    return true;
}

void GeneratorMemorySystem::ClearTlsAlloc() {
    GeneratorMemorySystem *system = s_system;
    if (!system) return;
    system->m_tlsAlloc = nullptr;
    // With SlowSimpleAlloc the system has no per-thread heap of its own and m_tlsHeap is null.
    // Blocks from the allocator have to be freed before this call, since the heap hands later
    // frees to std::free.
    if (system->m_allocType == GeneratorSysAlloc::FastMixedAlloc) system->m_tlsHeap->SetTlsTarget(nullptr);
}

} // namespace Ostra
