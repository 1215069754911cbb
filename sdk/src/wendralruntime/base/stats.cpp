/*
 * Keeps a registry of statistic descriptors and packs typed values for them into bags. Descriptors
 * are registered during static initialisation and queue on a pending list; the first lookup by id
 * turns that list into a parent and child tree. A bag finds the type of a value through the
 * registry, then creates or combines the value's block inside its single allocation. The same tree
 * later guides the summing of children into parents and the filtering done by the iterator.
 */
#include "wendralruntime/base/stats.h"

#include "wendralruntime/memory/memoryheap.h"

#include <atomic>
#include <cstring>

namespace Ostra {

namespace {

// ---- Statistic types --------------------------------------------------------------------

template <u32 N> class U64StatType : public StatTypeInterface {
public:
    constexpr U64StatType(u8 type, int kind, const char *const (&names)[N]) : m_type(type), m_kind(kind) {
        for (u32 i = 0; i < N; ++i)
            m_names[i] = names[i];
    }
    u8 GetType() const override { return m_type; }
    u32 GetStatCount() const override { return N; }
    // An index past the last counter leaves the output untouched.
    void GetStat(const void *block, StatValue &out, u32 index) const override {
        if (index >= N) return;
        out.kind = m_kind;
        out.name = m_names[index];
        out.value = static_cast<const u64 *>(block)[index];
    }
    u32 GetDataSize() const override { return N * sizeof(u64); }
    void Init(void *block) const override { Clear(block); }
    void Add(void *block, const void *other) const override {
        for (u32 i = 0; i < N; ++i)
            At(block)[i] += At(other)[i];
    }
    // Each counter is compared on its own, so the result can mix counters from both blocks.
    void Min(void *block, const void *other) const override {
        for (u32 i = 0; i < N; ++i)
            if (At(other)[i] < At(block)[i]) At(block)[i] = At(other)[i];
    }
    void Max(void *block, const void *other) const override {
        for (u32 i = 0; i < N; ++i)
            if (At(other)[i] > At(block)[i]) At(block)[i] = At(other)[i];
    }
    void Clear(void *block) const override { std::memset(block, 0, N * sizeof(u64)); }

private:
    static u64 *At(void *b) { return static_cast<u64 *>(b); }
    static const u64 *At(const void *b) { return static_cast<const u64 *>(b); }
    u8 m_type;
    int m_kind;
    const char *m_names[N] = {};
};

const char *const s_memoryNames[] = {"Allocated", "Used", "AllocCount"};
const char *const s_timerNames[] = {"Ticks"};
const char *const s_counterNames[] = {"Count"};
// Memory statistics: three 64-bit counters per record.
using MemoryStatKind = U64StatType<3>;
const MemoryStatKind s_memoryType(StatType_Memory, 1, s_memoryNames);
const U64StatType<1> s_timerType(StatType_Timer, 2, s_timerNames);
const U64StatType<1> s_counterType(StatType_Counter, 1, s_counterNames);

const StatTypeInterface *TypeInterface(u8 type) {
    switch (type) {
    case StatType_Memory:
        return &s_memoryType;
    case StatType_Timer:
        return &s_timerType;
    case StatType_Counter:
        return &s_counterType;
    // Groups end up here: with no value type, a group id can never get a value through Add or the
    // merges.
    default:
        return nullptr;
    }
}

// ---- Registry ------------------------------------------------------------------------------

constexpr u32 RegistrySlots = 1024;

// Ids are spread over pages of 8 slots, so sparse ids cost little. Id 130 uses pageIndex[16] and
// the third slot of that page, because 130 / 8 is 16 with remainder 2.
struct StatRegistry {
    u32 used;
    u16 pageIndex[StatIdCount / 8]; // 0: no page, else page start + 1
    StatDescriptor *slots[RegistrySlots];
    StatDescriptor *pendingHead;
    StatDescriptor *pendingTail;
    std::atomic<u32> ready;
    std::atomic<u32> linking;
};
// Constant initialisation makes the registry usable before any dynamic initialiser runs, so static
// objects in other files can register in whatever order they are constructed.
constinit StatRegistry s_registry{};

StatDescriptor *Lookup(u32 id) {
    if (id >= StatIdCount) return nullptr;
    const u16 page = s_registry.pageIndex[id / 8];
    return page ? s_registry.slots[page - 1 + id % 8] : nullptr;
}

// Builds the tree once. The thread that wins the exchange does the work, while others spin until
// ready is set; their acquire load pairs with the release store at the end, which makes the
// finished links visible to them.
void LinkTree() {
    if (s_registry.ready.load(std::memory_order_acquire)) return;
    u32 expected = 0;
    if (!s_registry.linking.compare_exchange_strong(expected, 1)) {
        while (!s_registry.ready.load(std::memory_order_acquire)) {
        }
        return;
    }
    for (StatDescriptor *d = s_registry.pendingHead; d;) {
        // The pending list and the sibling lists share nextSibling, so the next pending entry must
        // be read before the field is cleared for its new use.
        StatDescriptor *next = d->nextSibling;
        d->nextSibling = nullptr;
        StatDescriptor *parent = Lookup(d->parentId);
        // The root names itself as parent (id 0, parent 0); linking it would make the tree
        // circular. A descriptor whose parent is not registered stays out of the tree but can
        // still be found by id.
        if (parent && parent != d) {
            StatDescriptor **link = &parent->firstChild;
            // Walking to the end keeps children in the order of registration.
            while (*link)
                link = &(*link)->nextSibling;
            *link = d;
        }
        d = next;
    }
    s_registry.pendingHead = s_registry.pendingTail = nullptr;
    s_registry.ready.store(1, std::memory_order_release);
}

// ---- The library's statistics ----------------------------------------------------------------

constexpr u8 M = StatType_Memory, G = StatType_Group, C = StatType_Counter;

// Flags 5 make a row the sum of its children. Flags 3 lack the bit 4, so a row such as 192 keeps
// just what is added to it directly. A row may come before its parent, since links are made after
// registration.
StatDescriptor s_builtin[] = {
    {G, 1, 0, 0, "General", nullptr, nullptr},
    {M, 5, 1, 0, "Memory", nullptr, nullptr},
    {M, 0, 2, 1, "General", nullptr, nullptr},
    {M, 0, 3, 1, "Image", nullptr, nullptr},
    {M, 0, 4, 1, "String", nullptr, nullptr},
    {M, 0, 5, 1, "StatBag", nullptr, nullptr},
    {M, 5, 6, 1, "Debug Memory", nullptr, nullptr},
    {M, 0, 64, 1, "BaseSystem", nullptr, nullptr},
    {M, 5, 128, 1, "World", nullptr, nullptr},
    {M, 3, 192, 1, "Data", nullptr, nullptr},
    {M, 3, 256, 1, "WorkingMem", nullptr, nullptr},
    {M, 3, 320, 1, "VisualDebug", nullptr, nullptr},
    {M, 3, 384, 1, "NavDataGen", nullptr, nullptr},
    {M, 3, 448, 1, "GameKit", nullptr, nullptr},
    {M, 3, 512, 1, "External", nullptr, nullptr},
    {M, 0, 129, 128, "WorldFwk", nullptr, nullptr},
    {M, 0, 130, 128, "BoxObstacle", nullptr, nullptr},
    {M, 0, 131, 128, "TagVolume", nullptr, nullptr},
    {M, 0, 132, 128, "CylinderObstacle", nullptr, nullptr},
    {M, 0, 133, 128, "PointOfInterest", nullptr, nullptr},
    {M, 0, 134, 128, "Bot", nullptr, nullptr},
    {M, 0, 135, 128, "PathFollowing", nullptr, nullptr},
    {M, 0, 136, 128, "LivePath", nullptr, nullptr},
    {M, 0, 137, 128, "Path", nullptr, nullptr},
    {M, 0, 139, 128, "Query", nullptr, nullptr},
    {M, 0, 140, 128, "QueryOutput", nullptr, nullptr},
    {M, 0, 141, 128, "QuerySystem", nullptr, nullptr},
    {M, 0, 142, 128, "DynamicNavMesh", nullptr, nullptr},
    {M, 0, 143, 128, "ElementRegistry", nullptr, nullptr},
    {M, 0, 144, 128, "World_Other", nullptr, nullptr},
    {M, 0, 193, 192, "Blob", nullptr, nullptr},
    {M, 0, 194, 192, "NavDataBlob", nullptr, nullptr},
    {M, 0, 195, 192, "NavData", nullptr, nullptr},
    {M, 0, 196, 192, "NavMesh", nullptr, nullptr},
    {M, 0, 197, 192, "NavGraph", nullptr, nullptr},
    {M, 0, 198, 192, "Spatialization", nullptr, nullptr},
    {M, 0, 200, 192, "CollisionDataBlob", nullptr, nullptr},
    {M, 0, 201, 192, "CollisionData", nullptr, nullptr},
    {M, 0, 202, 192, "Costmap", nullptr, nullptr},
    {M, 0, 203, 192, "Data_Other", nullptr, nullptr},
    {M, 0, 257, 256, "QueryWorkingMem", nullptr, nullptr},
    {M, 0, 258, 256, "DynNavMesh", nullptr, nullptr},
    {M, 0, 321, 320, "VisualDebug", nullptr, nullptr},
    {M, 0, 322, 320, "VisualSystem", nullptr, nullptr},
    {M, 0, 323, 320, "VisualDebug Message", nullptr, nullptr},
    {M, 0, 324, 320, "Vale Frame", nullptr, nullptr},
    {M, 0, 325, 320, "Satistics", nullptr, nullptr},
    {M, 0, 326, 320, "VisualDebug_Other", nullptr, nullptr},
    {M, 0, 385, 384, "NavDataGen", nullptr, nullptr},
    {M, 0, 449, 448, "GameKit", nullptr, nullptr},
    {M, 0, 513, 512, "ValeEngine", nullptr, nullptr},
    {M, 0, 514, 512, "ValeGame", nullptr, nullptr},
    {M, 0, 515, 512, "Trackvale", nullptr, nullptr},
    {M, 0, 516, 512, "UnitTest", nullptr, nullptr},
    {M, 0, 517, 512, "Client", nullptr, nullptr},
    {G, 1, 16, 0, "Heap Summary", nullptr, nullptr},
    {C, 0, 17, 16, "Total Footprint", nullptr, nullptr},
    {C, 0, 18, 16, "Local Footprint", nullptr, nullptr},
    {C, 0, 19, 16, "Child Footprint", nullptr, nullptr},
    {C, 0, 20, 16, "Child Heaps", nullptr, nullptr},
    {C, 0, 21, 16, "Local Used Space", nullptr, nullptr},
    {C, 0, 22, 16, "Sys Direct Space", nullptr, nullptr},
    {C, 0, 23, 16, "Bookkeeping", nullptr, nullptr},
    {C, 0, 24, 16, "DebugInfo", nullptr, nullptr},
    {C, 0, 25, 16, "Segments", nullptr, nullptr},
    {C, 0, 26, 16, "Granularity", nullptr, nullptr},
    {C, 0, 27, 16, "Dynamic Granularity", nullptr, nullptr},
    {C, 0, 28, 16, "Reserve", nullptr, nullptr},
};

struct RegisterBuiltinStats {
    RegisterBuiltinStats() {
        for (StatDescriptor &d : s_builtin)
            RegisterStat(&d);
    }
} s_registerBuiltinStats;

// Offsets inside a bag count units of 8 bytes in 16 bits, and 0xFFFF is kept to mean absent. The
// size limit of 65535 units keeps every real offset at 65534 or below. A page of 32 bytes holds 16
// such offsets.
constexpr u16 NoValue = 0xFFFF;
constexpr u32 BagPageBytes = 32;
constexpr u32 BagMaxBytes = 65535u * 8;

} // namespace

// Must run before the first lookup: the tree is linked once, so a descriptor added later would be
// found by id but never appear among its parent's children. Ids out of range, and new pages once
// all 1024 slots are taken, are dropped silently.
void RegisterStat(StatDescriptor *d) {
    if (d->id >= StatIdCount) return;
    u16 &page = s_registry.pageIndex[d->id / 8];
    if (!page) {
        if (s_registry.used + 8 > RegistrySlots) return;
        // Stored one higher than the page start, because 0 in the zeroed table means no page.
        page = u16(s_registry.used + 1);
        for (u32 i = 0; i < 8; ++i)
            s_registry.slots[s_registry.used + i] = nullptr;
        s_registry.used += 8;
    }
    s_registry.slots[page - 1 + d->id % 8] = d;
    d->nextSibling = nullptr;
    if (s_registry.pendingTail)
        s_registry.pendingTail->nextSibling = d;
    else
        s_registry.pendingHead = d;
    s_registry.pendingTail = d;
}

StatDescriptor *GetStatDescriptor(u32 id) {
    LinkTree();
    return Lookup(id);
}

const StatTypeInterface *GetStatType(u32 id) {
    const StatDescriptor *d = GetStatDescriptor(id);
    return d ? TypeInterface(d->type) : nullptr;
}

// ---- StatBag ----------------------------------------------------------------------------------

StatBag::StatBag(MemoryHeap *heap, u32 byteSize) {
    if (!heap) heap = MemoryHeap::GetGlobalHeap();
    if (byteSize > BagMaxBytes) byteSize = BagMaxBytes;
    m_data = heap ? static_cast<u8 *>(heap->Alloc(byteSize, 8, nullptr)) : nullptr;
    // A failed allocation leaves a capacity of 0, so later additions return false instead of
    // writing through null.
    m_capacity = m_data ? byteSize : 0;
    Clear();
}

// Rebuilds the values through Add in rising id order instead of copying bytes, so offsets in the
// copy can differ from those in the source.
StatBag::StatBag(const StatBag &other) : StatBag(nullptr, 8192) {
    other.ForEach([](u32 id, const void *value, void *self) { static_cast<StatBag *>(self)->Add(id, value); },
                  this);
}

StatBag::~StatBag() {
    if (MemoryHeap *global = MemoryHeap::GetGlobalHeap()) global->Free(m_data);
}

u16 *StatBag::PageOf(u32 id) const {
    const u16 page = m_pageTable[id / 16];
    return page == NoValue ? nullptr : static_cast<u16 *>(ValueAt(page));
}

// Looks up in two steps: the page table gives a page of offsets, and the page gives the value. Id
// 130 reads table entry 8, then entry 2 of that page.
void *StatBag::FindValue(u32 id) const {
    if (id >= StatIdCount) return nullptr;
    const u16 *page = PageOf(id);
    if (!page || page[id % 16] == NoValue) return nullptr;
    return ValueAt(page[id % 16]);
}

// Returns the block for an id, carving a new one from the end of the used space if needed. In an
// empty bag, a first memory value for id 2 takes 32 bytes of page and 24 of data, so m_used
// becomes 56; id 3 shares the page and brings it to 80. An existing block is returned without
// comparing types, so an id must keep one type until Clear.
void *StatBag::GetOrCreate(u32 id, const StatTypeInterface *type, bool &created) {
    created = false;
    if (id >= StatIdCount || !type) return nullptr;
    if (void *v = FindValue(id)) return v;
    // Rounded up to a multiple of 8, so that m_used / 8 stays exact.
    const u32 size = (type->GetDataSize() + 7) & ~7u;
    const u32 pageNeed = m_pageTable[id / 16] == NoValue ? BagPageBytes : 0;
    // Page and value are checked together before anything changes, so a full bag is left as it
    // was.
    if (m_used + pageNeed + size > m_capacity) return nullptr;
    if (pageNeed) {
        m_pageTable[id / 16] = u16(m_used / 8);
        // Bytes of 0xFF make all 16 entries read as NoValue.
        std::memset(m_data + m_used, 0xFF, BagPageBytes);
        m_used += BagPageBytes;
    }
    PageOf(id)[id % 16] = u16(m_used / 8);
    void *v = m_data + m_used;
    m_used += size;
    type->Init(v);
    created = true;
    return v;
}

bool StatBag::Add(u32 id, const void *valueBlock) {
    const StatTypeInterface *type = GetStatType(id);
    bool created;
    void *v = GetOrCreate(id, type, created);
    if (!v) return false;
    type->Add(v, valueBlock);
    return true;
}

// Passes the memory type directly, so it needs no registered descriptor and does not cause the
// tree to be linked. MemoryStat has to keep the layout of three 64-bit counters that this type
// works on.
bool StatBag::AddMemory(u32 id, u64 allocated, u64 used, u64 allocCount) {
    bool created;
    auto *v = static_cast<MemoryStat *>(GetOrCreate(id, &s_memoryType, created));
    if (!v) return false;
    v->allocated += allocated;
    v->used += used;
    v->allocCount += allocCount;
    return true;
}

bool StatBag::AddAllocation(u32 id, u64 allocated, u64 used) {
    return AddMemory(id, allocated, used, 1);
}

bool StatBag::MergeMax(u32 id, const void *valueBlock) {
    const StatTypeInterface *type = GetStatType(id);
    bool created;
    void *v = GetOrCreate(id, type, created);
    if (!v) return false;
    if (created)
        std::memcpy(v, valueBlock, type->GetDataSize());
    else
        type->Max(v, valueBlock);
    return true;
}

bool StatBag::MergeMin(u32 id, const void *valueBlock) {
    const StatTypeInterface *type = GetStatType(id);
    bool created;
    void *v = GetOrCreate(id, type, created);
    if (!v) return false;
    // A new block starts at zero, and a minimum against zero would stay zero for good, so the
    // first value is copied instead.
    if (created)
        std::memcpy(v, valueBlock, type->GetDataSize());
    else
        type->Min(v, valueBlock);
    return true;
}

const void *StatBag::GetValue(u32 id) const {
    return FindValue(id);
}

// Zeroes the values but keeps their ids and places, unlike Clear, which forgets them all.
void StatBag::ResetValues() {
    ForEach(
        [](u32 id, const void *value, void *) {
            if (const StatTypeInterface *type = GetStatType(id)) type->Clear(const_cast<void *>(value));
        },
        nullptr);
}

// Keeps the allocation and rewinds it; blocks handed out earlier will be overwritten by new
// values.
void StatBag::Clear() {
    m_used = 0;
    for (u16 &p : m_pageTable)
        p = NoValue;
}

// Sums children before their parent, so totals rise through all levels: 100 in id 129 and 50 in id
// 130 give 150 in id 128, which then goes into id 1. Sums are added to what the parent already
// holds, so repeating the call without a reset counts the children again.
void StatBag::Accumulate(const StatDescriptor *d) {
    for (const StatDescriptor *c = d->firstChild; c; c = c->nextSibling)
        Accumulate(c);
    // Both bits are needed: flags 3 or 1 leave just 1 after the mask.
    if ((d->flags & 5) != 5) return;
    for (const StatDescriptor *c = d->firstChild; c; c = c->nextSibling)
        if (const void *v = FindValue(c->id)) Add(d->id, v);
}

void StatBag::AccumulateTree() {
    if (const StatDescriptor *root = GetStatDescriptor(StatId_General)) Accumulate(root);
}

// Visits ids in rising order and skips those without a value.
void StatBag::ForEach(void (*callback)(u32, const void *, void *), void *user) const {
    for (u32 id = 0; id < StatIdCount; ++id)
        if (const void *v = FindValue(id)) callback(id, v, user);
}

StatBagIterator::StatBagIterator(const StatBag &bag, u32 parentFilter) : m_bag(bag), m_filter(parentFilter) {
    Seek(0);
}

void StatBagIterator::Next() {
    Seek(m_id + 1);
}

// Stops at the first id from the given one that has a value and passes the filter, or at 4096,
// which IsValid reports as the end. With a parent filter, an id that has no descriptor is skipped.
void StatBagIterator::Seek(u32 from) {
    for (m_id = from; m_id < StatIdCount; ++m_id) {
        if (!m_bag.GetValue(m_id)) continue;
        if (m_filter == StatIdCount) return;
        const StatDescriptor *d = GetStatDescriptor(m_id);
        if (d && d->parentId == m_filter) return;
    }
}

} // namespace Ostra
