#include "wendralruntime/memory/granuletreeallocator.h"

#include "wendralruntime/base/alg.h"
#include "wendralruntime/memory/heapvisitors.h"
#include "wendralruntime/memory/roundup.h"

#include <cstddef>

namespace Ostra {

struct GranuleFreeBlock {
    GranuleFreeBlock *prev; // ring of blocks of equal size; the first one is the size trie's node
    GranuleFreeBlock *next;
    TrieLinks sizeLinks;
    TrieLinks addressLinks;
    GranuleSegment *segment;
    uptr granules;
};
static_assert(sizeof(GranuleFreeBlock) == 80);

namespace {
constexpr uptr MinGap = 128; // leading gaps are kept this big: room for a free block's header

GranuleFreeBlock *FromSize(const TrieLinks *l) {
    return reinterpret_cast<GranuleFreeBlock *>(uptr(l) - offsetof(GranuleFreeBlock, sizeLinks));
}
GranuleFreeBlock *FromAddress(const TrieLinks *l) {
    return reinterpret_cast<GranuleFreeBlock *>(uptr(l) - offsetof(GranuleFreeBlock, addressLinks));
}
uptr SizeKey(const TrieLinks *l) {
    return FromSize(l)->granules;
}
uptr AddressKey(const TrieLinks *l) {
    return uptr(FromAddress(l));
}
} // namespace

void GranuleTreeAllocator::Init(uptr granuleSize) {
    m_granuleShift = Alg::HighestBitIndex(granuleSize);
    m_granuleSize = uptr(1) << m_granuleShift;
    m_granuleMask = m_granuleSize - 1;
    m_sizeRoot = m_addressRoot = nullptr;
    m_freeGranules = 0;
}

void GranuleTreeAllocator::InsertFree(GranuleSegment *segment, uptr address, uptr granules) {
    auto *b = reinterpret_cast<GranuleFreeBlock *>(address);
    b->segment = segment;
    b->granules = granules;
    if (TrieLinks *node = TrieInsert(m_sizeRoot, &b->sizeLinks, &SizeKey)) {
        GranuleFreeBlock *first = FromSize(node); // joins the end of that size's ring
        b->next = first;
        b->prev = first->prev;
        first->prev->next = b;
        first->prev = b;
    } else {
        b->prev = b->next = b;
    }
    TrieInsert(m_addressRoot, &b->addressLinks, &AddressKey);
    m_freeGranules += granules;
}

void GranuleTreeAllocator::RemoveFree(GranuleFreeBlock *b) {
    TrieRemove(m_addressRoot, &b->addressLinks);
    const bool isNode = TrieFind(m_sizeRoot, b->granules, &SizeKey) == &b->sizeLinks;
    if (isNode) {
        if (b->next != b)
            TrieReplace(m_sizeRoot, &b->sizeLinks, &b->next->sizeLinks);
        else
            TrieRemove(m_sizeRoot, &b->sizeLinks);
    }
    b->prev->next = b->next;
    b->next->prev = b->prev;
    m_freeGranules -= b->granules;
}

GranuleFreeBlock *GranuleTreeAllocator::BestFit(uptr granules) const {
    TrieLinks *node = TrieCeiling(m_sizeRoot, granules, &SizeKey);
    return node ? FromSize(node) : nullptr;
}

GranuleFreeBlock *GranuleTreeAllocator::FreeBlockAt(uptr address) const {
    TrieLinks *l = TrieFind(m_addressRoot, address, &AddressKey);
    return l ? FromAddress(l) : nullptr;
}

GranuleFreeBlock *GranuleTreeAllocator::FreeBlockBefore(uptr address) const {
    TrieLinks *l = TrieFloor(m_addressRoot, address, &AddressKey);
    return l ? FromAddress(l) : nullptr;
}

uptr GranuleTreeAllocator::AlignedStart(uptr p, uptr alignment) const {
    uptr q = AlignUp(p, alignment);
    while (q != p && q - p < MinGap)
        q += alignment;
    return q;
}

void GranuleTreeAllocator::AddSegment(GranuleSegment *segment) {
    InsertFree(segment, segment->base, segment->size >> m_granuleShift);
}

void GranuleTreeAllocator::RemoveSegment(GranuleSegment *segment) {
    if (GranuleFreeBlock *b = FreeBlockAt(segment->base)) RemoveFree(b);
}

void *GranuleTreeAllocator::Alloc(uptr size, uptr alignment, GranuleSegment **segment) {
    const uptr a = alignment > m_granuleSize ? alignment : m_granuleSize;
    const uptr n = AlignUp(size > m_granuleSize ? size : m_granuleSize, a);
    const uptr granules = n >> m_granuleShift;
    GranuleFreeBlock *found = nullptr;
    uptr q = 0;
    if (a == m_granuleSize) {
        if (GranuleFreeBlock *node = BestFit(granules)) {
            found = node->next; // the node itself when it is alone
            q = uptr(found);
        }
    } else {
        for (GranuleFreeBlock *node = BestFit(granules); node && !found; node = BestFit(node->granules + 1)) {
            GranuleFreeBlock *b = node;
            do {
                const uptr start = AlignedStart(uptr(b), a);
                if (uptr(b) + (b->granules << m_granuleShift) >= start + n) {
                    found = b;
                    q = start;
                    break;
                }
                b = b->next;
            } while (b != node);
        }
    }
    if (!found) return nullptr;
    GranuleSegment *owner = found->segment;
    const uptr p = uptr(found);
    const uptr end = p + (found->granules << m_granuleShift);
    RemoveFree(found);
    if (q != p) InsertFree(owner, p, (q - p) >> m_granuleShift);
    if (end != q + n) InsertFree(owner, q + n, (end - q - n) >> m_granuleShift);
    if (segment) *segment = owner;
    return reinterpret_cast<void *>(q);
}

void GranuleTreeAllocator::Free(GranuleSegment *segment, void *address, uptr size, uptr alignment) {
    const uptr a = alignment > m_granuleSize ? alignment : m_granuleSize;
    uptr start = uptr(address);
    uptr end = start + AlignUp(size > m_granuleSize ? size : m_granuleSize, a);
    if (GranuleFreeBlock *before = FreeBlockBefore(start);
        before && before->segment == segment &&
        uptr(before) + (before->granules << m_granuleShift) == start) {
        RemoveFree(before);
        start = uptr(before);
    }
    if (GranuleFreeBlock *after = FreeBlockAt(end); after && after->segment == segment) {
        RemoveFree(after);
        end += after->granules << m_granuleShift;
    }
    InsertFree(segment, start, (end - start) >> m_granuleShift);
}

GranuleTreeAllocator::ResizeResult GranuleTreeAllocator::ResizeInPlace(GranuleSegment *segment, void *address,
                                                                       uptr oldSize, uptr newSize,
                                                                       uptr alignment) {
    const uptr a = alignment > m_granuleSize ? alignment : m_granuleSize;
    const uptr p = uptr(address);
    const uptr oldEnd = p + AlignUp(oldSize > m_granuleSize ? oldSize : m_granuleSize, a);
    const uptr newEnd = p + AlignUp(newSize > m_granuleSize ? newSize : m_granuleSize, a);
    const uptr segmentEnd = segment->base + segment->size;
    if (newEnd == oldEnd) return Resize_Done;
    if (newEnd < oldEnd) {
        Free(segment, reinterpret_cast<void *>(newEnd), oldEnd - newEnd, m_granuleSize);
        GranuleFreeBlock *tail = FreeBlockAt(newEnd);
        return uptr(tail) + (tail->granules << m_granuleShift) == segmentEnd ? Resize_DoneFreeTail
                                                                             : Resize_Done;
    }
    GranuleFreeBlock *after = FreeBlockAt(oldEnd);
    if (after && after->segment != segment) after = nullptr;
    const uptr afterEnd = after ? oldEnd + (after->granules << m_granuleShift) : oldEnd;
    if (after && afterEnd >= newEnd) {
        RemoveFree(after);
        if (afterEnd != newEnd) InsertFree(segment, newEnd, (afterEnd - newEnd) >> m_granuleShift);
        return Resize_Done;
    }
    return afterEnd == segmentEnd ? Resize_NeedsSegmentGrowth : Resize_NoRoom;
}

bool GranuleTreeAllocator::CutFreeTail(GranuleSegment *segment, void *address) {
    const uptr cut = uptr(address);
    GranuleFreeBlock *b = FreeBlockBefore(cut);
    if (!b || b->segment != segment) return false;
    const uptr start = uptr(b);
    const uptr end = start + (b->granules << m_granuleShift);
    if (cut >= end) return false;
    RemoveFree(b);
    if (cut != start) InsertFree(segment, start, (cut - start) >> m_granuleShift);
    segment->size -= end - cut;
    return true;
}

void GranuleTreeAllocator::ExtendSegment(GranuleSegment *segment, uptr bytes) {
    uptr start = segment->base + segment->size;
    const uptr end = start + bytes;
    segment->size += bytes;
    if (GranuleFreeBlock *before = FreeBlockBefore(start);
        before && before->segment == segment &&
        uptr(before) + (before->granules << m_granuleShift) == start) {
        RemoveFree(before);
        start = uptr(before);
    }
    InsertFree(segment, start, (end - start) >> m_granuleShift);
}

namespace {
struct VisitContext {
    HeapMemVisitor *memVisitor;
    HeapSegVisitor *segVisitor;
    u32 code;
    u32 shift;
};

void VisitRing(TrieLinks *node, void *context) {
    const VisitContext &c = *static_cast<VisitContext *>(context);
    GranuleFreeBlock *first = FromSize(node);
    GranuleFreeBlock *b = first;
    do {
        const uptr bytes = b->granules << c.shift;
        if (c.memVisitor) {
            c.memVisitor->Visit(b->segment, b, bytes, c.code);
        } else {
            const uptr pageStart = AlignUp(uptr(b), 4096);
            const uptr pageEnd = (uptr(b) + bytes) & ~uptr(4095);
            if (pageEnd > pageStart)
                c.segVisitor->Visit(c.code, nullptr, reinterpret_cast<void *>(pageStart),
                                    pageEnd - pageStart);
        }
        b = b->next;
    } while (b != first);
}
} // namespace

void GranuleTreeAllocator::Visit(HeapMemVisitor *visitor, u32 code) {
    VisitContext c{visitor, nullptr, code, m_granuleShift};
    TrieVisit(m_sizeRoot, &VisitRing, &c);
}

void GranuleTreeAllocator::VisitFreePages(HeapSegVisitor *visitor, u32 code) {
    VisitContext c{nullptr, visitor, code, m_granuleShift};
    TrieVisit(m_sizeRoot, &VisitRing, &c);
}

} // namespace Ostra
