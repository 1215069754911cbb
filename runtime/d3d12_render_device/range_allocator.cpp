/*
 * Hands out unit ranges from a linked list of free blocks whose links are indices into one array,
 * so they survive the array growing. allocate carves the smallest block that fits; free merges a
 * returned range into a neighbouring block of its page or lists it as a new one. Blocks of one
 * page stand in the list in ascending offset order, and free relies on that. Indices taken off the
 * list wait in spare until new_block reuses them.
 */
#include "d3d12_render_device/range_allocator.h"

namespace tarrowen {

RangeAllocator::RangeAllocator(RangePageProvider &p, Allocator &a) : provider(&p), blocks(a), spare(a) {}

// Can grow the array and move every block, so take block references only after the call. The new
// block is on no list until append or insert_before links it.
u32 RangeAllocator::new_block(u32 page, u32 offset, u32 size) {
    u32 index;
    if (spare.size()) {
        index = spare.back();
        spare.pop_back();
    } else {
        index = blocks.size();
        blocks.push_back({});
    }
    blocks[index] = {page, offset, size, index, NONE, NONE};
    return index;
}

void RangeAllocator::append(u32 index) {
    Block &b = blocks[index];
    b.previous = tail;
    b.next = NONE;
    if (tail != NONE) blocks[tail].next = index;
    tail = index;
    if (head == NONE) head = index;
}

void RangeAllocator::insert_before(u32 index, u32 before) {
    Block &b = blocks[index];
    Block &n = blocks[before];
    b.next = before;
    b.previous = n.previous;
    if (n.previous != NONE)
        blocks[n.previous].next = index;
    else
        head = index;
    n.previous = index;
}

void RangeAllocator::unlink(u32 index) {
    Block &b = blocks[index];
    if (b.previous != NONE) blocks[b.previous].next = b.next;
    if (b.next != NONE) blocks[b.next].previous = b.previous;
    if (head == index) head = b.next;
    if (tail == index) tail = b.previous;
    b.page = b.offset = b.next = b.previous = NONE;
    spare.push_back(index);
}

void RangeAllocator::allocate(Range &out, u32 count) {
    u32 best = NONE;
    for (u32 i = head; i != NONE; i = blocks[i].next) {
        const Block &b = blocks[i];
        if (b.size < count) continue;
        // Strictly smaller, so the first of equal blocks wins. With free sizes 10, 6 and 8, a
        // request for 7 takes the 8 and leaves 1.
        if (best == NONE || b.size < blocks[best].size) best = i;
        if (b.size == count) break;
    }
    if (best == NONE) {
        const u32 page = provider->add_page(count);
        best = new_block(page, 0, provider->page_units(page));
        append(best);
    }
    Block &b = blocks[best];
    out = {b.page, b.offset, count};
    if (b.size == count) {
        unlink(best);
    } else {
        b.offset += count;
        b.size -= count;
    }
}

void RangeAllocator::free(const Range &r) {
    const u32 p = r.page, o = r.offset, s = r.size;
    const u32 units = provider->page_units(p);
    for (u32 i = head; i != NONE; i = blocks[i].next) {
        Block &b = blocks[i];
        if (b.page != p) continue;
        if (b.offset + b.size == o) {
            // The range follows b; it may close the gap to the next free block of the page.
            b.size += s;
            const u32 n = b.next;
            if (n != NONE && blocks[n].page == p && b.offset + b.size == blocks[n].offset) {
                b.size += blocks[n].size;
                unlink(n);
                if (blocks[i].size == units && provider->release_page(p)) unlink(i);
            }
            return;
        }
        // Freeing [4, 8) against a block [8, 20) makes it [4, 20). A block ending at 4 would have
        // come earlier in the list and taken the range.
        if (o + s == b.offset) {
            b.offset -= s;
            b.size += s;
            if (b.size == units && provider->release_page(p)) unlink(i);
            return;
        }
        if (o + s < b.offset) {
            if (s != units || !provider->release_page(p)) insert_before(new_block(p, o, s), i);
            return;
        }
    }
    // No free block of the page lies beyond the range, so the tail keeps the order. release_page
    // is asked only about a whole page, and a refusal lists the page as free.
    if (s != units || !provider->release_page(p)) append(new_block(p, o, s));
}

} // namespace tarrowen
