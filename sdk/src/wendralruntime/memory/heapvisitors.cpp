/*
 * Turns the bins' walk over free blocks into calls on a visitor object; the visitor and its code
 * reach the callback through a Context on the stack.
 */
#include "wendralruntime/memory/heapvisitors.h"

#include "wendralruntime/memory/heapfreebins.h"

namespace Ostra {

namespace {
struct Context {
    HeapMemVisitor *memVisitor;
    HeapSegVisitor *segVisitor;
    u32 code;
};
} // namespace

void VisitFreeBlocks(const HeapFreeBins &bins, HeapMemVisitor *visitor, u32 code) {
    Context c{visitor, nullptr, code};
    bins.ForEachFree(
        [](void *block, uptr bytes, void *context) {
            const Context &ctx = *static_cast<Context *>(context);
            ctx.memVisitor->Visit(nullptr, block, bytes, ctx.code);
        },
        &c);
}

void VisitFreePages(const HeapFreeBins &bins, HeapSegVisitor *visitor, u32 code) {
    Context c{nullptr, visitor, code};
    bins.ForEachFree(
        [](void *block, uptr bytes, void *context) {
            const Context &ctx = *static_cast<Context *>(context);
            // Start rounds up and end rounds down: 0x2000 bytes at 0x1100 give the one page from
            // 0x2000 to 0x3000, while 0x1000 bytes there hold no whole page and are skipped.
            const uptr start = (uptr(block) + 4095) & ~uptr(4095);
            const uptr end = (uptr(block) + bytes) & ~uptr(4095);
            if (bytes > 4095 && end > start)
                ctx.segVisitor->Visit(ctx.code, nullptr, reinterpret_cast<void *>(start), end - start);
        },
        &c);
}

} // namespace Ostra
