#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/math/integerpos.h"

namespace Ostra {

class DisplayListScope;
struct DatabaseGenMetrics;

// A set of allowed cells: a cell box with one bit per cell, row by row from the box's minimum, x
// fastest. An empty filter allows every cell. Counted by one thread at a time.
class CellBoxFilter : public RefCountNTSImpl {
public:
    CellBoxFilter() = default;
    ~CellBoxFilter() override { Clear(); }
    CellBoxFilter(const CellBoxFilter &) = delete;
    CellBoxFilter &operator=(const CellBoxFilter &) = delete;

    // Frees the bits and empties the box.
    void Clear();
    bool IsEmpty() const { return m_cellBox.IsEmpty(); }
    bool IsCellAllowed(const CellPos &cell) const;
    // Grows the box to the cell when needed, keeping every bit, then allows the cell.
    void AllowCell(const CellPos &cell);
    // The box becomes the union with `box`; the bits of the old box keep their cells and the new
    // cells are refused. False, unchanged, when the bits of the union cannot be allocated.
    bool EnlargeToInclude(const CellBox &box);
    bool SetCellBox(const CellBox &box) { return EnlargeToInclude(box); }
    // Enlarges to `box`, then allows every cell of the resulting box.
    bool EnlargeAndAllowAll(const CellBox &box);
    // Enlarges to `box`, then sets the bits of its cells, row by row, from a bit field of bitCount
    // bits held in wordCount words (least significant first). Bits the words do not hold read 0.
    bool SetBitsFromBlob(const CellBox &box, u32 bitCount, const u32 *words, u32 wordCount);
    bool SetCellBoxAndCopy(const CellBox &box, u32 bitCount, const u32 *words, u32 wordCount) {
        return SetBitsFromBlob(box, bitCount, words, wordCount);
    }
    // A new filter with the same box and bits; null when it cannot be allocated.
    CellBoxFilter *Clone() const;

    // The box in purple and each refused cell as a square at altitude 0; nothing without bits.
    void Display(DisplayListScope &scope, const DatabaseGenMetrics &metrics) const;

    const CellBox &GetCellBox() const { return m_cellBox; }
    bool HasBits() const { return m_words != nullptr; }
    u32 GetBitCount() const { return m_bitCount; }
    u32 GetWordCount() const { return m_wordCount; }
    const u32 *GetWords() const { return m_words; }

private:
    // Bit index of a cell of the box.
    u32 BitIndex(const CellPos &cell) const {
        return u32(cell.y - m_cellBox.m_minY) * u32(m_cellBox.m_countX) + u32(cell.x - m_cellBox.m_minX);
    }
    bool Contains(const CellPos &cell) const {
        return cell.x >= m_cellBox.m_minX && cell.x <= m_cellBox.m_maxX && cell.y >= m_cellBox.m_minY &&
               cell.y <= m_cellBox.m_maxY;
    }
    void SetBit(u32 index, bool value) {
        if (value)
            m_words[index / 32] |= 1u << (index % 32);
        else
            m_words[index / 32] &= ~(1u << (index % 32));
    }

    CellBox m_cellBox;
    u32 *m_words = nullptr;
    u32 m_wordCount = 0;
    u32 m_bitCount = 0;
};

} // namespace Ostra
