/*
 * Keeps a growable bit grid of allowed cells and draws it for debugging. Every change goes through
 * EnlargeToInclude, which moves the old bits into a larger array when the box has to grow; the
 * setters then write bits at indices relative to the new box. Box, words and counts therefore
 * change together, and a bit index is worthless once the box has grown.
 */
#include "wendralruntime/visualdebug/cellboxfilter.h"

#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <climits>
#include <cstring>

namespace Ostra {

namespace {
u32 *AllocWords(u32 wordCount) {
    // At least one word is requested, so null means failure and not a count of 0.
    void *p = MemoryHeap::GetGlobalHeap()->Alloc(uptr(wordCount ? wordCount : 1) * 4);
    if (p) std::memset(p, 0, uptr(wordCount) * 4);
    return static_cast<u32 *>(p);
}
} // namespace

void CellBoxFilter::Clear() {
    if (m_words) MemoryHeap::GetGlobalHeap()->Free(m_words);
    m_words = nullptr;
    m_wordCount = m_bitCount = 0;
    m_cellBox.Clear();
}

bool CellBoxFilter::IsCellAllowed(const CellPos &cell) const {
    if (IsEmpty()) return true;
    // A box without bits refuses all cells, unlike an empty box, which allows them all.
    if (!m_words || !Contains(cell)) return false;
    const u32 i = BitIndex(cell);
    return (m_words[i / 32] >> (i % 32)) & 1;
}

void CellBoxFilter::AllowCell(const CellPos &cell) {
    if (IsEmpty() || !m_words || !Contains(cell)) {
        // On an empty filter this turns "everything allowed" into "only this cell allowed",
        // because the new box refuses all cells but the one set below.
        if (!EnlargeToInclude(CellBox(cell.x, cell.y, cell.x, cell.y))) return;
    }
    SetBit(BitIndex(cell), true);
}

bool CellBoxFilter::EnlargeToInclude(const CellBox &box) {
    if (box.IsEmpty()) return true;
    if (!IsEmpty() && m_words && m_cellBox.Contains(box)) return true;
    CellBox grown = box;
    if (!IsEmpty()) {
        grown.m_minX = m_cellBox.m_minX < box.m_minX ? m_cellBox.m_minX : box.m_minX;
        grown.m_minY = m_cellBox.m_minY < box.m_minY ? m_cellBox.m_minY : box.m_minY;
        grown.m_maxX = m_cellBox.m_maxX > box.m_maxX ? m_cellBox.m_maxX : box.m_maxX;
        grown.m_maxY = m_cellBox.m_maxY > box.m_maxY ? m_cellBox.m_maxY : box.m_maxY;
    }
    // Counts from 64-bit differences: a box spanning most of the 32-bit range must not wrap.
    const i64 countX = i64(grown.m_maxX) - grown.m_minX + 1, countY = i64(grown.m_maxY) - grown.m_minY + 1;
    const u64 bits = u64(countX) * u64(countY);
    // The separate count tests are needed besides the one on bits: 2^32 by 2^32 cells would wrap
    // the 64-bit product to 0. The last limit keeps the bit count and each index within 32 bits.
    if (countX > INT_MAX || countY > INT_MAX || bits > 0xFFFFFFE0u) {
        OSTRA_LOG_ERROR("CellBoxFilter: a box of %lld x %lld cells is too large", (long long)countX,
                        (long long)countY);
        return false;
    }
    // The limits were set directly, so the counts must be renewed before m_countX serves as the
    // row length below.
    grown.UpdateCounts();
    // Rounded up to whole words: 32 bits take one word, 33 take two.
    const u32 wordCount = u32((bits + 31) / 32);
    u32 *words = AllocWords(wordCount);
    if (!words) return false;
    if (!IsEmpty() && m_words) {
        // The old rows, copied bit by bit into their place in the new box.
        for (i32 y = m_cellBox.m_minY; y <= m_cellBox.m_maxY; ++y)
            for (i32 x = m_cellBox.m_minX; x <= m_cellBox.m_maxX; ++x) {
                // BitIndex still works on the old box, which is why m_cellBox is replaced only
                // after the copy. When (0,0)-(1,1) grows to (-1,0)-(1,1), cell (1,1) moves from
                // bit 1 * 2 + 1 = 3 to bit 1 * 3 + 2 = 5.
                const u32 from = BitIndex(CellPos{x, y});
                if (!((m_words[from / 32] >> (from % 32)) & 1)) continue;
                const u32 to = u32(y - grown.m_minY) * u32(grown.m_countX) + u32(x - grown.m_minX);
                words[to / 32] |= 1u << (to % 32);
            }
    }
    if (m_words) MemoryHeap::GetGlobalHeap()->Free(m_words);
    m_words = words;
    m_wordCount = wordCount;
    m_bitCount = u32(bits);
    m_cellBox = grown;
    return true;
}

// Cells that were refused in the old box become allowed too, not just those of `box`.
bool CellBoxFilter::EnlargeAndAllowAll(const CellBox &box) {
    if (!EnlargeToInclude(box) || !m_words) return false;
    for (u32 i = 0; i < m_bitCount; ++i)
        SetBit(i, true);
    return true;
}

bool CellBoxFilter::SetBitsFromBlob(const CellBox &box, u32 bitCount, const u32 *words, u32 wordCount) {
    if (!EnlargeToInclude(box) || !m_words) return false;
    // Only the bits both counts agree on are read; a short field leaves the remaining cells refused.
    const u64 available = words ? u64(wordCount) * 32 : 0;
    // With bitCount 40 and a single word, 32 bits are readable and the cells from the 33rd on are
    // refused. Null words make all cells of the box refused. Earlier bits inside the box are
    // overwritten, those outside it are kept.
    const u64 readable = bitCount < available ? bitCount : available;
    u64 source = 0;
    for (i32 y = box.m_minY; y <= box.m_maxY; ++y)
        for (i32 x = box.m_minX; x <= box.m_maxX; ++x, ++source) {
            const bool allowed = source < readable && ((words[source / 32] >> (source % 32)) & 1);
            SetBit(BitIndex(CellPos{x, y}), allowed);
        }
    return true;
}

CellBoxFilter *CellBoxFilter::Clone() const {
    CellBoxFilter *copy = new CellBoxFilter();
    if (!copy) return nullptr;
    copy->m_cellBox = m_cellBox;
    if (m_words) {
        copy->m_words = AllocWords(m_wordCount);
        if (!copy->m_words) {
            // The copy is reference counted, so it is given up with Release; its destructor copes
            // with the null words.
            copy->Release();
            return nullptr;
        }
        std::memcpy(copy->m_words, m_words, uptr(m_wordCount) * 4);
        copy->m_wordCount = m_wordCount;
        copy->m_bitCount = m_bitCount;
    }
    return copy;
}

void CellBoxFilter::Display(DisplayListScope &scope, const DatabaseGenMetrics &metrics) const {
    if (!m_words) return;
    const i32 cellSize = metrics.GetCellSizeInCoordChecked();
    const float precision = metrics.integerPrecision;
    // Multiplied in 64 bits before the conversion. With cell size 200 and precision 0.01, cell 3
    // starts at 6 and ends at world(4) = 8, hence the + 1 on the upper limits.
    auto world = [&](i32 c) { return float(i64(c) * i64(cellSize)) * precision; };
    const VisualShapeColor color{VisualColor(0, 0, 0, 0), VisualColor(128, 0, 128, 255)};
    const CellBox &b = m_cellBox;
    scope.PushBox(Vec3f{world(b.m_minX), world(b.m_minY), -100.0f},
                  Vec3f{world(b.m_maxX + 1), world(b.m_maxY + 1), 100.0f}, color);
    for (i32 y = b.m_minY; y <= b.m_maxY; ++y)
        for (i32 x = b.m_minX; x <= b.m_maxX; ++x) {
            if (IsCellAllowed(CellPos{x, y})) continue;
            const float x0 = world(x), x1 = world(x + 1), y0 = world(y), y1 = world(y + 1);
            scope.PushQuad(Vec3f{x0, y0, 0.0f}, Vec3f{x0, y1, 0.0f}, Vec3f{x1, y1, 0.0f}, Vec3f{x1, y0, 0.0f},
                           color);
        }
}

} // namespace Ostra
