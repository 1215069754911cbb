/*
 * Cuts large blocks of a system allocator into granules. Alloc asks the granule allocator and adds
 * a system block when there is no room; Free finds the system block through a trie keyed by
 * address and gives it back once its last allocation is gone. The nodes that describe system
 * blocks live in node blocks placed at the front of some of those same blocks, so the bookkeeping
 * needs no other allocator. That placement rules the order in which blocks can be released.
 * Nothing here takes a lock, so calls must be serialised by the caller.
 */
#include "wendralruntime/memory/sysblockgranulator.h"

#include "wendralruntime/base/alg.h"
#include "wendralruntime/memory/heapvisitors.h"
#include "wendralruntime/memory/roundup.h"
#include "wendralruntime/memory/sysalloc.h"

#include <cstring>

namespace Ostra {

// A system block's description; its segment is what the granule allocator sees.
struct SysBlockNode {
    TrieLinks links; // in the trie of system blocks by base; child[0] links the free-node list
    SysBlockNodeBlock *nodeBlock;
    GranuleSegment segment; // the usable part
    uptr useCount;
    u8 alignShift;
    u32 startGap; // bytes before the first whole granule
};
// The header of a node block is 64 bytes as well, so header and nodes fill it exactly.
static_assert(sizeof(SysBlockNode) == 64);

struct SysBlockNodeBlock {
    SysBlockNodeBlock *prev;
    SysBlockNodeBlock *next;
    uptr used;
    SysBlockNode *carrier; // the node of the system block this node block sits in
    uptr padding[4];
    SysBlockNode nodes[(SysBlockGranulator::NodeBlockSize - 64) / 64];
};
static_assert(sizeof(SysBlockNodeBlock) == SysBlockGranulator::NodeBlockSize);

namespace {
uptr BaseKey(const TrieLinks *l) {
    // The links are the first member of the node, which makes the cast valid. The key must not
    // change while the node is in the trie.
    return reinterpret_cast<const SysBlockNode *>(l)->segment.base;
}
SysBlockNode *NodeOfSegment(GranuleSegment *s) {
    return reinterpret_cast<SysBlockNode *>(uptr(s) - offsetof(SysBlockNode, segment));
}
uptr Carried(const SysBlockNode *n) {
    // A node block lies ahead of the usable part in its carrier's system block; other system
    // blocks have none.
    return n->nodeBlock->carrier == n ? SysBlockGranulator::NodeBlockSize : 0;
}
uptr SystemStart(const SysBlockNode *n) {
    return n->segment.base - Carried(n) - n->startGap;
}
} // namespace

void SysBlockGranulator::Init(SysAllocSegments *system, uptr granuleSize, uptr granularity) {
    m_system = system;
    SysAllocInfo info;
    system->GetInfo(info);
    m_granularity = RoundUp(granularity, info.granularity > 4096 ? info.granularity : 4096);
    m_minAlignment = info.minAlignment ? info.minAlignment : 1;
    m_maxAlignment = info.maxAlignment ? info.maxAlignment : uptr(1) << 63;
    m_inPlaceResize = info.inPlaceResize != 0;
    m_nodeBlocks = nullptr;
    m_freeNodes = nullptr;
    m_blocks = nullptr;
    m_footprint = 0;
    m_granules.Init(granuleSize);
}

// The gap, a carried node block, the usable part and the rounding tail.
uptr SysBlockGranulator::SystemSize(const SysBlockNode *n) const {
    // The system size is a multiple of the granule, so a start off the granule leaves a tail as
    // well. With 4096-byte granules, a block of 0x3000 at 0x10400 has a gap of 0xC00, a usable
    // part of 0x2000 from 0x11000, and a tail of 0x400.
    const uptr g = m_granules.GetGranuleSize();
    return n->startGap + Carried(n) + n->segment.size + (n->startGap ? g - n->startGap : 0);
}

bool SysBlockGranulator::AddSystemBlock(uptr size, uptr alignment) {
    const uptr g = m_granules.GetGranuleSize();
    const uptr c = alignment > m_minAlignment ? alignment : m_minAlignment;
    const uptr wanted = c > g ? c : g;
    // When the system's largest alignment is below what is needed, room is added instead: x for
    // one granule, y for the caller's alignment. With 4096-byte granules, a granularity of 32768,
    // a maximum of 1024 and a free node at hand, 10000 bytes aligned to 16 give h = 1024 and x =
    // 4096, so 32768 + 4096 = 36864 bytes are asked for.
    const uptr h = wanted < m_maxAlignment ? wanted : m_maxAlignment; // the alignment asked of the system
    const uptr x = h < g ? g : 0;
    const uptr y = m_maxAlignment < c ? c : 0;
    const uptr nodeRoom = m_freeNodes ? 0 : NodeBlockSize;
    const uptr systemSize =
        RoundUp(RoundUp(RoundUp(size + nodeRoom + (x < y ? y : 0), c), m_granularity) + x, g);
    const uptr start = uptr(m_system->Alloc(systemSize, h));
    if (!start) return false;
    uptr usable = RoundUp(start, g);
    const uptr usableEnd = (start + systemSize) / g * g;
    SysBlockNodeBlock *carried = nullptr;
    if (nodeRoom) {
        carried = reinterpret_cast<SysBlockNodeBlock *>(usable);
        // Zeroing clears prev, used and the links before the nodes are chained into the free list.
        std::memset(static_cast<void *>(carried), 0, NodeBlockSize);
        carried->next = m_nodeBlocks;
        if (m_nodeBlocks) m_nodeBlocks->prev = carried;
        m_nodeBlocks = carried;
        for (SysBlockNode &n : carried->nodes) {
            n.nodeBlock = carried;
            n.links.child[0] = reinterpret_cast<TrieLinks *>(m_freeNodes);
            m_freeNodes = &n;
        }
        usable += NodeBlockSize;
    }
    // A free node exists here: either the list had one, or the node block just set up filled it.
    SysBlockNode *node = m_freeNodes;
    m_freeNodes = reinterpret_cast<SysBlockNode *>(node->links.child[0]);
    ++node->nodeBlock->used;
    // The free list was empty before this node block came, so the node taken is one of its own and
    // describes the very block it sits in. It counts as one in used, which ReleaseSystemBlock
    // relies on.
    if (carried) carried->carrier = node;
    node->segment.base = usable;
    node->segment.size = usableEnd - usable;
    node->useCount = 0;
    // Kept so that the block is later freed and resized with the alignment it was taken with: 4096
    // is stored as 12.
    node->alignShift = u8(Alg::HighestBitIndex(h));
    node->startGap = u32(RoundUp(start, g) - start);
    TrieInsert(m_blocks, &node->links, &BaseKey);
    m_granules.AddSegment(&node->segment);
    m_footprint += systemSize;
    return true;
}

void *SysBlockGranulator::Alloc(uptr size, uptr alignment) {
    for (int added = 0;; ++added) {
        GranuleSegment *segment = nullptr;
        if (void *p = m_granules.Alloc(size, alignment, &segment)) {
            ++NodeOfSegment(segment)->useCount;
            return p;
        }
        // Two added system blocks at most: if the request still finds no room after the second, it
        // fails.
        if (added == 2 || !AddSystemBlock(size, alignment)) return nullptr;
    }
}

bool SysBlockGranulator::FreeSystemBlock(SysBlockNode *node) {
    // Size and start are worked out before the system's Free, since a carrier's node lies in the
    // memory that goes back. The node must not be touched after that call unless it belongs to
    // another system block.
    const uptr size = SystemSize(node);
    m_footprint -= size;
    TrieRemove(m_blocks, &node->links);
    m_granules.RemoveSegment(&node->segment);
    return m_system->Free(reinterpret_cast<void *>(SystemStart(node)), size, uptr(1) << node->alignShift);
}

// A node block goes back with the system block that carries it, once that block is empty and its
// node is the last one of the node block in use.
bool SysBlockGranulator::ReleaseSystemBlock(SysBlockNode *node) {
    SysBlockNodeBlock *block = node->nodeBlock;
    bool answer = true;
    // An ordinary block goes back at once and its node becomes free. An empty carrier has to wait:
    // with used at 3, releasing one ordinary block leaves 2 and the carrier stays; releasing the
    // next leaves 1, and the carrier follows.
    if (block->carrier != node) {
        answer = FreeSystemBlock(node);
        node->links.child[0] = reinterpret_cast<TrieLinks *>(m_freeNodes);
        m_freeNodes = node;
        --block->used;
    }
    SysBlockNode *carrier = block->carrier;
    if (block->used != 1 || carrier->useCount != 0) return answer;
    // The other nodes of this node block are on the free list and vanish with it, so they are
    // unlinked first. Going through the link's address lets the head be removed like any other
    // entry.
    for (SysBlockNode **link = &m_freeNodes; *link;) {
        if ((*link)->nodeBlock == block)
            *link = reinterpret_cast<SysBlockNode *>((*link)->links.child[0]);
        else
            link = reinterpret_cast<SysBlockNode **>(&(*link)->links.child[0]);
    }
    if (block->prev)
        block->prev->next = block->next;
    else
        m_nodeBlocks = block->next;
    if (block->next) block->next->prev = block->prev;
    // The call stands first so that the carrier is freed even when answer is already false.
    return FreeSystemBlock(carrier) && answer;
}

bool SysBlockGranulator::Free(void *p, uptr size, uptr alignment) {
    // The floor lookup gives the block with the highest base at or below p, which is the right one
    // for a pointer that Alloc returned.
    TrieLinks *l = TrieFloor(m_blocks, uptr(p), &BaseKey);
    if (!l) return false;
    SysBlockNode *node = reinterpret_cast<SysBlockNode *>(l);
    m_granules.Free(&node->segment, p, size, alignment);
    return --node->useCount != 0 || ReleaseSystemBlock(node);
}

bool SysBlockGranulator::ReallocInPlace(void *p, uptr oldSize, uptr newSize, uptr alignment) {
    TrieLinks *l = TrieFloor(m_blocks, uptr(p), &BaseKey);
    if (!l) return false;
    SysBlockNode *node = reinterpret_cast<SysBlockNode *>(l);
    const uptr g = m_granules.GetGranuleSize();
    const uptr a = alignment > g ? alignment : g;
    const GranuleTreeAllocator::ResizeResult r =
        m_granules.ResizeInPlace(&node->segment, p, oldSize, newSize, a);
    // Only system blocks that start on a granule change their size.
    if (!m_inPlaceResize || node->startGap != 0) return r <= GranuleTreeAllocator::Resize_DoneFreeTail;
    if (r == GranuleTreeAllocator::Resize_Done) return true;
    if (r == GranuleTreeAllocator::Resize_NoRoom) return false;
    const uptr start = SystemStart(node);
    const uptr oldSystem = SystemSize(node);
    const uptr align = uptr(1) << node->alignShift;
    // With 4096-byte granules and alignment, a block 8192 past the start resized to 10000 ends at
    // 20480; a granularity of 32768 then makes wantedSystem 32768, and a system block of 65536 can
    // return half.
    const uptr usedEnd = uptr(p) + RoundUp(newSize > g ? newSize : g, a);
    const uptr wantedSystem = RoundUp(usedEnd - start, m_granularity);
    if (r == GranuleTreeAllocator::Resize_DoneFreeTail) {
        // Whole granularity units of the free tail go back when the system agrees.
        if (wantedSystem < oldSystem &&
            m_granules.CutFreeTail(&node->segment, reinterpret_cast<void *>(start + wantedSystem))) {
            // The tail is cut before the system shrinks the block, so no granule can be handed out
            // from memory that is gone. If the system refuses, the tail is joined on again; the
            // caller's resize has succeeded either way.
            if (m_system->ReallocInPlace(reinterpret_cast<void *>(start), oldSystem, wantedSystem, align))
                m_footprint -= oldSystem - wantedSystem;
            else
                m_granules.ExtendSegment(&node->segment, oldSystem - wantedSystem);
        }
        return true;
    }
    // The system block grows before the granule allocator learns of it, so a refusal leaves the
    // allocation as it was. After the growth the same resize is tried again with the new room.
    if (!m_system->ReallocInPlace(reinterpret_cast<void *>(start), oldSystem, wantedSystem, align))
        return false;
    m_footprint += wantedSystem - oldSystem;
    m_granules.ExtendSegment(&node->segment, wantedSystem - oldSystem);
    return m_granules.ResizeInPlace(&node->segment, p, oldSize, newSize, a) <=
           GranuleTreeAllocator::Resize_DoneFreeTail;
}

void SysBlockGranulator::VisitSegments(HeapSegVisitor *visitor, u32 code, u32 freePageCode) {
    struct Context {
        HeapSegVisitor *visitor;
        u32 code;
    } context{visitor, code};
    TrieVisit(
        m_blocks,
        [](TrieLinks *l, void *c) {
            const Context &ctx = *static_cast<Context *>(c);
            const SysBlockNode *n = reinterpret_cast<const SysBlockNode *>(l);
            // The carried node block is reported as part of the segment, since it occupies the
            // same system memory.
            const uptr start = RoundUp(n->segment.base - Carried(n), 4096);
            const uptr length = (n->segment.size + Carried(n)) / 4096 * 4096;
            ctx.visitor->Visit(ctx.code, nullptr, reinterpret_cast<void *>(start), length);
        },
        &context);
    m_granules.VisitFreePages(visitor, freePageCode);
}

} // namespace Ostra
