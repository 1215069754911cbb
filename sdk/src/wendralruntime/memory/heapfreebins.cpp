/*
 * Hands out and takes back variable-size blocks from segments, keeping the bookkeeping of free
 * memory inside that memory. Allocation finds a free block through the bin masks or the size
 * tries, unlinks it, returns a big enough remainder to the bins and writes the marks of the used
 * part. Freeing reads the size back from the marks and merges with free neighbours, so two free
 * blocks never lie side by side. Three records must agree for this to work: the bin links, the
 * size copies at both ends of a free block, and the segment's marks. Nothing here locks, so calls
 * on one object must be serialized by the caller.
 */
#include "wendralruntime/memory/heapfreebins.h"

#include "wendralruntime/base/alg.h"

#include <cstring>

namespace Ostra {

// Lives in the free memory itself. Blocks of up to 64 units use only the first 28 bytes and
// repeat size32 in their last 4; bigger ones also keep size64 (size32 is then 65), repeated in the
// 8 bytes before the last 4. Tree fields exist only in blocks above 128 units.
struct HeapFreeBlock {
    // Ring mates carry this so that RemoveTree can tell them from nodes; their child pointers are
    // never set and must not be read.
    static constexpr u32 NotANode = 0xFFFFFFFFu;

    // Circular ring of blocks of equal size; a block alone in its ring points to itself.
    HeapFreeBlock *prev;
    HeapFreeBlock *next;
    HeapSegment *segment;
    u32 size32;
    // With 8-byte pointers this sits at bytes 28 to 31, exactly where the trailing copy of size32
    // lands in a 32-byte block.
    u32 unused;
    u64 size64;
    HeapFreeBlock *parent;
    HeapFreeBlock *child[2];
    u32 treeIndex; // NotANode for a ring mate of a tree node

    // 65 in size32 is an escape value, not a size: a block of 65 units also stores 65 there and
    // its real count in size64.
    uptr Units() const { return size32 == 65 ? uptr(size64) : size32; }
};

namespace {
// The argument must not be zero, as the builtin is undefined there; callers test the mask first.
u32 LowestBit(u64 v) {
    return u32(__builtin_ctzll(v));
}

// Two trees per power of two, chosen by the bit below the highest one. 129 to 191 units give index
// 2, 192 to 255 give 3, 256 gives 4. Only sizes above 128 belong here, so trees 0 and 1 stay
// empty.
u32 TreeIndexOf(uptr units) {
    const u32 top = Alg::HighestBitIndex(units);
    return 2 * (top - 6) + u32((units >> (top - 1)) & 1);
}

// The highest size bit a tree's trie branches on.
int TrieTopBit(u32 index) {
    // The index already fixes the two highest bits of a size. Tree 3 (192 to 255) fixes bits 7 and
    // 6, so branching starts at 3 / 2 + 4 = 5.
    return int(index >> 1) + 4;
}

void UnlinkFromRing(HeapFreeBlock *b) {
    b->prev->next = b->next;
    b->next->prev = b->prev;
}

// Finds the size of the free block that ends at this address, which lets Free step back to its
// start. Valid only after the marks have shown that block to be free; in a used block these bytes
// are user data.
uptr TrailingUnits(uptr end) {
    u32 size32;
    std::memcpy(&size32, reinterpret_cast<const void *>(end - 4), 4);
    if (size32 != 65) return size32;
    u64 size64;
    std::memcpy(&size64, reinterpret_cast<const void *>(end - 12), 8);
    return uptr(size64);
}
} // namespace

// Forgets every block without touching segments, so it must run before the first AddSegment. The
// mark format is chosen once for all segments of these bins.
void HeapFreeBins::Init(u32 unitShift, bool bitMarks) {
    m_unitShift = unitShift;
    m_unitMask = (uptr(1) << unitShift) - 1;
    m_bitMarks = bitMarks;
    m_smallMask = m_mediumMask = m_treeMask = 0;
    for (u32 i = 0; i < 64; ++i)
        m_small[i] = m_medium[i] = m_trees[i] = nullptr;
    m_freeUnits = 0;
}

// Up to 128 units each size has its own bin: 64 gives 63 and 65 gives 64. Above that a bin spans a
// range: 200 units fall in tree 3, bin 131.
u32 HeapFreeBins::BinOf(uptr units) {
    return units <= 128 ? u32(units - 1) : 128 + TreeIndexOf(units);
}

bool HeapFreeBins::IsBinEmpty(u32 bin) const {
    if (bin < 64) return !(m_smallMask >> bin & 1);
    if (bin < 128) return !(m_mediumMask >> (bin - 64) & 1);
    return !(m_treeMask >> (bin - 128) & 1);
}

// Marks ------------------------------------------------------------------------------------------

void HeapFreeBins::SetMark(u32 *marks, uptr unit, u32 value) {
    // Sixteen 2-bit marks share a word: unit 18 is in word 1 at shift 4.
    const u32 shift = u32(unit & 15) * 2;
    marks[unit >> 4] = (marks[unit >> 4] & ~(3u << shift)) | (value << shift);
}

// Writes size and alignment code as a variable-length code at the two ends of the block. The first
// and last marks always come out nonzero, because zero there means free; marks in between may be
// stale and carry no meaning on their own.
void HeapFreeBins::MarkUsed(u32 *marks, uptr u, uptr n, u32 a) {
    const uptr last = u + n - 1;
    if (n == 1) {
        SetMark(marks, u, 1);
    } else if (n == 2) {
        SetMark(marks, u, 2);
        SetMark(marks, u + 1, a + 1);
    } else if (n <= 5) {
        SetMark(marks, u, 3);
        SetMark(marks, u + 1, u32(n - 3));
        SetMark(marks, last, a + 1);
    } else if (n <= 7) {
        SetMark(marks, u, 3);
        SetMark(marks, u + 1, 3);
        // These two zeros are the high digits of n - 6, so six and seven units decode by the same
        // formula as the sizes up to 37.
        SetMark(marks, u + 2, 0);
        SetMark(marks, u + 3, 0);
        SetMark(marks, u + 4, u32(n - 6));
        SetMark(marks, last, a + 1);
    } else {
        SetMark(marks, u, 3);
        SetMark(marks, u + 1, 3);
        if (n <= 37) {
            // Three base-4 digits. For 20 units f is 14, stored as 0, 3, 2, and read back as 4 * 3
            // + 2 + 6 = 20. At 37 units f is 31, so the first digit is at most 1 and never the 3
            // that announces a full word.
            const u32 f = u32(n - 6);
            SetMark(marks, u + 2, f / 16);
            SetMark(marks, u + 3, (f / 4) % 4);
            SetMark(marks, u + 4, f % 4);
        } else {
            SetMark(marks, u + 2, 3);
            // The index picks the first whole word starting at or after unit u + 3. It starts by u
            // + 18 and ends by u + 33, while the tail code of a 38-unit block begins at u + 35.
            marks[(2 * u + 37) / 32] = u32(n); // a word inside the block, clear of the tail code
        }
        // The added low bit keeps the last mark odd, hence nonzero, even for alignment code 0.
        const u32 t = 2 * a + 1;
        SetMark(marks, last - 2, t / 16);
        SetMark(marks, last - 1, (t / 4) % 4);
        SetMark(marks, last, t % 4);
    }
}

// The unit must be the first of a block. A mark below 3 ends the code early; each 3 moves on to
// the next longer form.
uptr HeapFreeBins::ReadUsedUnits(const u32 *marks, uptr u) {
    const u32 m0 = GetMark(marks, u);
    if (m0 < 3) return m0;
    const u32 m1 = GetMark(marks, u + 1);
    if (m1 < 3) return m1 + 3;
    const u32 m2 = GetMark(marks, u + 2);
    if (m2 == 3) return marks[(2 * u + 37) / 32];
    return 16 * m2 + 4 * GetMark(marks, u + 3) + GetMark(marks, u + 4) + 6;
}

u32 HeapFreeBins::ReadAlignCode(const u32 *marks, uptr u, uptr n) {
    const uptr last = u + n - 1;
    if (n <= 7) return n == 1 ? 0 : GetMark(marks, last) - 1;
    // Undoes t = 2 * a + 1: the digits weigh 16, 4 and 1 in t, so 8, 2 and a halved 1 in a. For a
    // = 5, t is 11, stored as 0, 2, 3, giving 4 + 1 = 5.
    return (8 * GetMark(marks, last - 2) + 2 * GetMark(marks, last - 1) + GetMark(marks, last) / 2) & 31;
}

// Meaningful only for the first or last unit of a block, since those are the marks kept up to
// date.
bool HeapFreeBins::IsMarkedFree(const HeapSegment *s, uptr unit) const {
    if (m_bitMarks) return ((s->Marks()[unit >> 5] >> (unit & 31)) & 1) == 0;
    return GetMark(s->Marks(), unit) == 0;
}

void HeapFreeBins::SetFreeMarks(HeapSegment *s, uptr address, uptr units) {
    const uptr first = UnitOf(s, address), last = first + units - 1;
    u32 *marks = s->Marks();
    if (m_bitMarks) {
        marks[first >> 5] &= ~(1u << (first & 31));
        marks[last >> 5] &= ~(1u << (last & 31));
    } else {
        SetMark(marks, first, 0);
        SetMark(marks, last, 0);
    }
}

void HeapFreeBins::SetUsedMarks(HeapSegment *s, uptr address, uptr units, u32 alignCode) {
    const uptr first = UnitOf(s, address), last = first + units - 1;
    u32 *marks = s->Marks();
    // One bit per unit has no room for size or alignment, so the alignment code is dropped here.
    if (m_bitMarks) {
        marks[first >> 5] |= 1u << (first & 31);
        marks[last >> 5] |= 1u << (last & 31);
    } else {
        MarkUsed(marks, first, units, alignCode);
    }
}

// Bins -------------------------------------------------------------------------------------------

uptr HeapFreeBins::AreaBegin(const HeapSegment *s) const {
    // A bookkeeping segment keeps its own record at its base; blocks start behind it.
    return s->kind == HeapSegment::Kind_Bookkeeping ? s->base + s->recordSize : s->base;
}

// The range must already be out of the bins, with no free neighbour left unmerged. Size fields
// come before Insert, which reads them to choose the bin.
void HeapFreeBins::MakeFree(HeapSegment *s, uptr address, uptr units) {
    auto *b = reinterpret_cast<HeapFreeBlock *>(address);
    const uptr end = address + (units << m_unitShift);
    b->segment = s;
    b->size32 = units <= 64 ? u32(units) : 65;
    std::memcpy(reinterpret_cast<void *>(end - 4), &b->size32, 4);
    if (units > 64) {
        b->size64 = units;
        std::memcpy(reinterpret_cast<void *>(end - 12), &b->size64, 8);
    }
    SetFreeMarks(s, address, units);
    Insert(b);
}

void HeapFreeBins::Insert(HeapFreeBlock *b) {
    const uptr units = b->Units();
    m_freeUnits += units;
    if (units > 128) {
        InsertTree(b, TreeIndexOf(units));
        return;
    }
    const bool small = units <= 64;
    HeapFreeBlock *&head = small ? m_small[units - 1] : m_medium[units - 65];
    if (!head) {
        b->prev = b->next = b;
        (small ? m_smallMask : m_mediumMask) |= u64(1) << (small ? units - 1 : units - 65);
    } else {
        b->next = head;
        // Linking before the old head puts the block between tail and head, so moving the head
        // pointer is all that is left.
        b->prev = head->prev;
        head->prev->next = b;
        head->prev = b;
    }
    head = b; // the newest block goes out first
}

// The size fields must still be intact, as they locate the bin. Only links change, so callers may
// read size and segment afterwards.
void HeapFreeBins::Remove(HeapFreeBlock *b) {
    const uptr units = b->Units();
    m_freeUnits -= units;
    if (units > 128) {
        RemoveTree(b);
        return;
    }
    const bool small = units <= 64;
    HeapFreeBlock *&head = small ? m_small[units - 1] : m_medium[units - 65];
    if (b->next == b) {
        // The mask bit must fall with the last block, or a search would pick an empty bin and get
        // null.
        head = nullptr;
        (small ? m_smallMask : m_mediumMask) &= ~(u64(1) << (small ? units - 1 : units - 65));
        return;
    }
    UnlinkFromRing(b);
    if (head == b) head = b->next;
}

void HeapFreeBins::InsertTree(HeapFreeBlock *b, u32 index) {
    const uptr units = b->Units();
    b->child[0] = b->child[1] = nullptr;
    b->treeIndex = index;
    HeapFreeBlock *t = m_trees[index];
    if (!t) {
        m_trees[index] = b;
        m_treeMask |= u64(1) << index;
        b->parent = nullptr;
        b->prev = b->next = b;
        return;
    }
    // Each node holds one distinct size, and everything below a slot shares the bits taken to
    // reach it. Nodes are not ordered against their children, so the size has to be compared at
    // every step.
    for (int bit = TrieTopBit(index);; --bit) {
        if (t->Units() == units) { // joins the node's ring
            b->treeIndex = HeapFreeBlock::NotANode;
            b->parent = nullptr;
            b->next = t;
            b->prev = t->prev;
            t->prev->next = b;
            t->prev = b;
            return;
        }
        HeapFreeBlock *&slot = t->child[bit >= 0 ? (units >> bit) & 1 : 0];
        if (!slot) {
            slot = b;
            b->parent = t;
            b->prev = b->next = b;
            return;
        }
        t = slot;
    }
}

void HeapFreeBins::RemoveTree(HeapFreeBlock *b) {
    if (b->treeIndex == HeapFreeBlock::NotANode) {
        UnlinkFromRing(b);
        return;
    }
    HeapFreeBlock *r;
    if (b->next != b) {
        r = b->prev; // a ring mate takes the node's place
        UnlinkFromRing(b);
    } else {
        // The deepest rightmost leaf below takes the node's place.
        r = b->child[1] ? b->child[1] : b->child[0];
        if (r) {
            while (r->child[1] || r->child[0])
                r = r->child[1] ? r->child[1] : r->child[0];
            // Cutting the leaf off first matters when its parent is b itself: the child pointers
            // copied below then no longer include the leaf.
            HeapFreeBlock *rp = r->parent;
            rp->child[rp->child[1] == r ? 1 : 0] = nullptr;
        }
    }
    const u32 index = b->treeIndex;
    if (r) {
        r->treeIndex = index;
        r->parent = b->parent;
        r->child[0] = b->child[0];
        r->child[1] = b->child[1];
        for (HeapFreeBlock *c : r->child)
            if (c) c->parent = r;
    }
    if (b->parent)
        b->parent->child[b->parent->child[1] == b ? 1 : 0] = r;
    else if (!(m_trees[index] = r))
        m_treeMask &= ~(u64(1) << index);
}

// The smallest tree block of at least the given units: the ring mate after the node found.
HeapFreeBlock *HeapFreeBins::BestFitTree(uptr units) const {
    HeapFreeBlock *best = nullptr;
    uptr bestRest = ~uptr(0);
    auto consider = [&](HeapFreeBlock *t) {
        const uptr size = t->Units();
        if (size >= units && size - units < bestRest) {
            best = t;
            bestRest = size - units;
        }
    };
    HeapFreeBlock *t = nullptr;
    u32 index = 0;
    if (units > 128) {
        // Down the trie by the size's bits, keeping the last right subtree not taken.
        index = TreeIndexOf(units);
        // Wanting 200 in tree 3 with root 240, left child 210 and right child 230: 240 leaves 40,
        // 230 is remembered, 210 leaves 10. The path ends there, 230 is tried and loses, and 210
        // wins.
        t = m_trees[index];
        HeapFreeBlock *rightSubtree = nullptr;
        for (int bit = TrieTopBit(index); t; --bit) {
            consider(t);
            if (bestRest == 0) return best->next;
            HeapFreeBlock *right = t->child[1];
            HeapFreeBlock *next = t->child[bit >= 0 ? (units >> bit) & 1 : 0];
            // Sizes in a right subtree not taken all exceed the wanted one, and the one found
            // deepest holds the smallest of them.
            if (right && right != next) rightSubtree = right;
            if (!next) {
                t = rightSubtree;
                break;
            }
            t = next;
        }
        ++index;
    }
    // Higher trees hold only larger sizes, so they matter only when this one offered nothing. The
    // index test avoids a shift by 64.
    if (!t && !best && index < 64) {
        const u64 above = m_treeMask & (~u64(0) << index);
        if (above) t = m_trees[LowestBit(above)];
    }
    // Every block here is large enough, and the smallest lies on the path that prefers left
    // children.
    for (; t; t = t->child[0] ? t->child[0] : t->child[1])
        consider(t);
    // Taking a mate rather than the node lets RemoveTree just unlink it; a node without mates is
    // its own next.
    return best ? best->next : nullptr;
}

// Expects at least one unit. Shifting the mask drops the smaller sizes, so the lowest bit left is
// the tightest fit.
HeapFreeBlock *HeapFreeBins::FirstOfRingAtLeast(uptr units) const {
    if (units <= 64) {
        const u64 m = m_smallMask >> (units - 1);
        if (m) return m_small[units - 1 + LowestBit(m)];
    }
    if (units <= 128) {
        const uptr from = (units < 65 ? 65 : units) - 65;
        const u64 m = m_mediumMask >> from;
        if (m) return m_medium[from + LowestBit(m)];
    }
    return nullptr;
}

// Allocation -------------------------------------------------------------------------------------

void *HeapFreeBins::Alloc(uptr bytes, HeapSegment *&segment) {
    const uptr units = (bytes + m_unitMask) >> m_unitShift;
    HeapFreeBlock *b = FirstOfRingAtLeast(units);
    if (!b) b = BestFitTree(units);
    if (!b) return nullptr;
    Remove(b);
    segment = b->segment;
    const uptr address = uptr(b);
    uptr taken = b->Units();
    const uptr rest = taken - units;
    // With 16-byte units, 100 bytes need 7 units. A 9-unit block splits off 2 units (32 bytes),
    // while an 8-unit block is handed out whole and marked as 8.
    if ((rest << m_unitShift) >= MinBlockBytes) { // a shorter rest stays inside the block
        MakeFree(segment, address + (units << m_unitShift), rest);
        taken = units;
    }
    SetUsedMarks(segment, address, taken, 0);
    return b;
}

bool HeapFreeBins::FitsAligned(const HeapFreeBlock *block, uptr bytes, uptr alignment, uptr &start) const {
    const uptr p = uptr(block);
    uptr q = (p + alignment - 1) & ~(alignment - 1);
    // With alignment 64, a block at 0x1030 could start at 0x1040, but the 16-byte gap is too
    // short, so the start moves to 0x1080.
    while (q != p && q - p < MinBlockBytes) // a gap must be able to hold a free block
        q += alignment;
    start = q;
    return p + (block->Units() << m_unitShift) >= q + bytes;
}

void *HeapFreeBins::TakeAligned(HeapFreeBlock *block, uptr bytes, uptr alignment, HeapSegment *&segment) {
    uptr q;
    FitsAligned(block, bytes, alignment, q);
    Remove(block);
    segment = block->segment;
    const uptr p = uptr(block);
    // The end must be computed before MakeFree writes the front gap, which overwrites this block's
    // size fields.
    const uptr end = p + (block->Units() << m_unitShift);
    if (q != p) MakeFree(segment, p, (q - p) >> m_unitShift);
    uptr used = bytes;
    if (end - (q + bytes) >= MinBlockBytes)
        MakeFree(segment, q + bytes, (end - q - bytes) >> m_unitShift);
    else
        used = end - q;
    // The alignment is stored as a power of two in units, so 64 with 16-byte units is code 2. It
    // must not be below one unit.
    SetUsedMarks(segment, q, used >> m_unitShift, Alg::HighestBitIndex(alignment) - m_unitShift);
    return reinterpret_cast<void *>(q);
}

void *HeapFreeBins::AllocAligned(uptr bytes, uptr alignmentMask, HeapSegment *&segment) {
    const uptr alignment = alignmentMask + 1;
    // The split at the end of the block must fall on a unit boundary.
    bytes = (bytes + m_unitMask) & ~m_unitMask;
    const uptr units = bytes >> m_unitShift;
    uptr q;
    // Rings from the size upward, every block of each.
    for (uptr size = units; size <= 128; ++size) {
        HeapFreeBlock *head = size <= 64 ? m_small[size - 1] : m_medium[size - 65];
        if (!head) continue;
        HeapFreeBlock *b = head;
        // Whether a block fits depends on its address as well as its size, so one failure says
        // nothing about its ring mates.
        do {
            if (FitsAligned(b, bytes, alignment, q)) return TakeAligned(b, bytes, alignment, segment);
            b = b->next;
        } while (b != head);
    }
    // Then the trees, one size after the other.
    for (uptr size = units; HeapFreeBlock *found = BestFitTree(size);) {
        HeapFreeBlock *b = found;
        do {
            if (FitsAligned(b, bytes, alignment, q)) return TakeAligned(b, bytes, alignment, segment);
            b = b->next;
        } while (b != found);
        size = found->Units() + 1;
    }
    return nullptr;
}

// With bit marks the size cannot be read back, so the caller's bytes must round to the units the
// block occupies. The result counts this block alone, not the merged neighbours.
uptr HeapFreeBins::Free(HeapSegment *s, void *block, uptr bytes) {
    uptr address = uptr(block);
    const uptr unit = UnitOf(s, address);
    const uptr units = m_bitMarks ? (bytes + m_unitMask) >> m_unitShift : ReadUsedUnits(s->Marks(), unit);
    uptr merged = units;
    SetFreeMarks(s, address, units);
    // The bound keeps the look back inside the segment's block area. Freeing 4 units between free
    // blocks of 3 and 5 leaves one block of 12.
    if (address > AreaBegin(s) && IsMarkedFree(s, unit - 1)) {
        const uptr before = TrailingUnits(address);
        address -= before << m_unitShift;
        Remove(reinterpret_cast<HeapFreeBlock *>(address));
        merged += before;
    }
    const uptr next = uptr(block) + (units << m_unitShift);
    if (next < s->base + s->size && IsMarkedFree(s, unit + units)) {
        auto *after = reinterpret_cast<HeapFreeBlock *>(next);
        const uptr afterUnits = after->Units();
        Remove(after);
        merged += afterUnits;
    }
    MakeFree(s, address, merged);
    return units << m_unitShift;
}

// Decodes 2-bit marks, so it does not apply to bins with bit marks. A null result leaves block and
// marks untouched, though oldBytes is set.
void *HeapFreeBins::ResizeInPlace(HeapSegment *s, void *block, uptr bytes, uptr &oldBytes) {
    const uptr p = uptr(block);
    const uptr unit = UnitOf(s, p);
    const uptr units = ReadUsedUnits(s->Marks(), unit);
    const u32 alignCode = ReadAlignCode(s->Marks(), unit, units);
    const uptr alignment = uptr(1) << (m_unitShift + alignCode);
    // The size is rounded to the block's own alignment: 100 bytes at alignment 64 become 128, or 8
    // units of 16 bytes.
    const uptr wanted = ((bytes + alignment - 1) & ~(alignment - 1)) >> m_unitShift;
    oldBytes = units << m_unitShift;
    const uptr next = p + (units << m_unitShift);
    const bool nextFree = next < s->base + s->size && IsMarkedFree(s, unit + units);
    const uptr nextUnits = nextFree ? reinterpret_cast<HeapFreeBlock *>(next)->Units() : 0;
    if (wanted > units) {
        if (units + nextUnits < wanted) return nullptr;
        // The neighbour is certainly free here: otherwise nextUnits is 0 and the test above has
        // returned.
        Remove(reinterpret_cast<HeapFreeBlock *>(next));
        uptr taken = units + nextUnits;
        const uptr rest = taken - wanted;
        if ((rest << m_unitShift) >= MinBlockBytes) {
            taken = wanted;
            SetUsedMarks(s, p, taken, alignCode);
            MakeFree(s, p + (wanted << m_unitShift), rest);
        } else {
            SetUsedMarks(s, p, taken, alignCode);
        }
        return block;
    }
    if (wanted < units) {
        const uptr tail = units - wanted + nextUnits;
        // Only possible with a used neighbour or the segment end behind, as a free one alone holds
        // the minimum.
        if ((tail << m_unitShift) < MinBlockBytes) return block;
        if (nextFree) Remove(reinterpret_cast<HeapFreeBlock *>(next));
        // Rewritten even though the start stays, because the alignment code has to move to the new
        // last unit.
        SetUsedMarks(s, p, wanted, alignCode);
        MakeFree(s, p + (wanted << m_unitShift), tail);
    }
    return block;
}

uptr HeapFreeBins::GetBlockSize(const HeapSegment *s, const void *block) const {
    return ReadUsedUnits(s->Marks(), UnitOf(s, uptr(block))) << m_unitShift;
}

u32 HeapFreeBins::GetAlignmentShift(const HeapSegment *s, const void *block) const {
    const uptr unit = UnitOf(s, uptr(block));
    return m_unitShift + ReadAlignCode(s->Marks(), unit, ReadUsedUnits(s->Marks(), unit));
}

namespace {
struct ForEachContext {
    void (*visit)(void *, uptr, void *);
    void *context;
    u32 unitShift;
};

void VisitFreeRing(HeapFreeBlock *head, const ForEachContext &c) {
    HeapFreeBlock *b = head;
    do {
        c.visit(b, b->Units() << c.unitShift, c.context);
        // Links are read after the visit, so the callback must not alter or allocate the block.
        b = b->next;
    } while (b != head);
}

// Recurses into left children and loops over right ones; an empty tree visits nothing.
void VisitTree(HeapFreeBlock *t, const ForEachContext &c) {
    for (; t; t = t->child[1]) {
        VisitTree(t->child[0], c);
        VisitFreeRing(t, c);
    }
}
} // namespace

void HeapFreeBins::ForEachFree(void (*visit)(void *, uptr, void *), void *context) const {
    const ForEachContext c{visit, context, m_unitShift};
    for (u32 i = 0; i < 64; ++i) {
        if (m_small[i]) VisitFreeRing(m_small[i], c);
        if (m_medium[i]) VisitFreeRing(m_medium[i], c);
        VisitTree(m_trees[i], c);
    }
}

// The whole area enters as one free block, with its marks written by MakeFree.
void HeapFreeBins::AddSegment(HeapSegment *s) {
    const uptr begin = AreaBegin(s);
    MakeFree(s, begin, (s->base + s->size - begin) >> m_unitShift);
}

// The segment must be wholly free: merging has then left a single block at the start of its area,
// and unlinking it removes the segment from the bins.
void HeapFreeBins::RemoveSegment(HeapSegment *s) {
    Remove(reinterpret_cast<HeapFreeBlock *>(AreaBegin(s)));
}

} // namespace Ostra
