#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

class MemoryHeap;

// Statistic ids used by the kernel itself; every id is below 4096.
enum StatId : u32 {
    StatId_General = 0,
    StatId_Memory = 1,
    StatId_MemGeneral = 2,
    StatId_BaseSystem = 64,
    StatId_World = 128,
    StatId_Blob = 193,
    StatId_HeapSummary = 16,
    StatId_TotalFootprint = 17,
    StatId_LocalFootprint = 18,
    StatId_ChildFootprint = 19,
    StatId_ChildHeaps = 20,
    StatId_LocalUsedSpace = 21,
    StatId_SysDirectSpace = 22,
    StatId_Bookkeeping = 23,
    StatId_DebugInfo = 24,
    StatId_Segments = 25,
    StatId_Granularity = 26,
    StatId_DynamicGranularity = 27,
    StatId_Reserve = 28,
};
constexpr u32 StatIdCount = 4096;

enum StatType : u8 { StatType_Group = 0, StatType_Memory = 1, StatType_Timer = 2, StatType_Counter = 3 };

struct StatDescriptor {
    u8 type;
    u8 flags; // 1 and 4 together: the value is the sum of the children's
    u32 id;
    u32 parentId;
    const char *name;
    StatDescriptor *firstChild;
    StatDescriptor *nextSibling;
};

struct StatValue {
    int kind; // 1 plain number, 2 timer ticks
    const char *name;
    u64 value;
};

// How the value block of one statistic type is laid out and combined.
class StatTypeInterface {
public:
    virtual ~StatTypeInterface() = default;
    virtual u8 GetType() const = 0;
    virtual u32 GetStatCount() const = 0;
    virtual void GetStat(const void *block, StatValue &out, u32 index) const = 0;
    virtual u32 GetDataSize() const = 0;
    virtual void Init(void *block) const = 0;
    virtual void Add(void *block, const void *other) const = 0;
    virtual void Min(void *block, const void *other) const = 0;
    virtual void Max(void *block, const void *other) const = 0;
    virtual void Clear(void *block) const = 0;
};

struct MemoryStat {
    u64 allocated;
    u64 used;
    u64 allocCount;
};

// Registration is for static initialisation (one thread); lookups link the tree on first use.
void RegisterStat(StatDescriptor *descriptor);
StatDescriptor *GetStatDescriptor(u32 id);
const StatTypeInterface *GetStatType(u32 id);

// Typed values per statistic id, kept compactly in one block: a bag allocates once.
class StatBag {
public:
    explicit StatBag(MemoryHeap *heap = nullptr, u32 byteSize = 8192);
    StatBag(const StatBag &other);
    StatBag &operator=(const StatBag &) = delete;
    ~StatBag();

    // False when the bag is full or the id has no type; nothing is stored then.
    bool Add(u32 id, const void *valueBlock);
    bool AddMemory(u32 id, u64 allocated, u64 used, u64 allocCount);
    bool AddAllocation(u32 id, u64 allocated, u64 used);
    bool MergeMax(u32 id, const void *valueBlock);
    bool MergeMin(u32 id, const void *valueBlock);
    const void *GetValue(u32 id) const;
    void ResetValues();
    void Clear();
    void AccumulateTree();
    void ForEach(void (*callback)(u32 id, const void *valueBlock, void *user), void *user) const;

    u32 GetCapacity() const { return m_capacity; }
    u32 GetUsed() const { return m_used; }

private:
    void *ValueAt(u16 offsetUnits) const { return m_data + uptr(offsetUnits) * 8; }
    u16 *PageOf(u32 id) const;
    void *FindValue(u32 id) const;
    void *GetOrCreate(u32 id, const StatTypeInterface *type, bool &created);
    void Accumulate(const StatDescriptor *descriptor);

    u8 *m_data;
    u32 m_capacity;
    u32 m_used = 0;
    u16 m_pageTable[StatIdCount / 16];
};

class StatBagIterator {
public:
    // A filter of 4096 walks every id; any other walks the ids whose parent is the filter.
    StatBagIterator(const StatBag &bag, u32 parentFilter = StatIdCount);
    bool IsValid() const { return m_id < StatIdCount; }
    void Next();
    u32 GetId() const { return m_id; }
    const StatTypeInterface *GetType() const { return GetStatType(m_id); }
    const void *GetValue() const { return m_bag.GetValue(m_id); }

private:
    void Seek(u32 from);

    const StatBag &m_bag;
    u32 m_filter;
    u32 m_id = 0;
};

} // namespace Ostra
