#pragma once

#include "wendralruntime/base/types.h"

#include <atomic>

namespace Ostra {

class SysAllocBytes;

// Which small-block page straddles each 4096 boundary, kept apart from the pages, so that finding
// the page of an address reads nothing around it (the memory beside a block may be freed, or
// another thread's). A 4096-byte page holds exactly one boundary, so one word per boundary names
// it. Tables come from the system allocator as pages reach new address ranges and stay until the
// directory goes: a reader without the lock never meets a freed table.
class HeapPageDirectory {
public:
    explicit HeapPageDirectory(SysAllocBytes *sysAlloc);
    ~HeapPageDirectory();
    HeapPageDirectory(const HeapPageDirectory &) = delete;
    HeapPageDirectory &operator=(const HeapPageDirectory &) = delete;

    // Root lock held. False (nothing changed) when a table cannot be had; `word` is never 0.
    bool Set(uptr boundary, u64 word);
    void Clear(uptr boundary);
    // No lock. The words of the boundary and of the next one up (0 where no page straddles it).
    void Get(uptr boundary, u64 (&words)[2]) const;

private:
    using Entry = std::atomic<uptr>; // a table's address, or in the last level a page's word

    Entry *Slot(uptr boundary, bool make);
    void FreeTables(Entry *table, u32 level);

    SysAllocBytes *m_sysAlloc;
    Entry m_root[8192]; // the first of four levels
};

} // namespace Ostra
