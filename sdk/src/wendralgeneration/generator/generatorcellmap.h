#pragma once

#include "wendralgeneration/common/sparsecellgrid.h"
#include "wendralgeneration/generator/generatornavdataelement.h"

namespace Ostra {

class GeneratorSectorBuilder;
class GeneratorSystem;

// Which sectors have input in every cell, and the NavData elements that cover each cell: a
// sector's own element, and one per combination of the sectors that overlap it there.
class GeneratorCellMap {
public:
    // More overlapping sectors in one cell than this fail the run: each adds a power of two to
    // the combination elements of the cell.
    static constexpr u32 MaxSectorsPerCell = 16;

    explicit GeneratorCellMap(GeneratorSystem &system) : m_system(system) {}
    GeneratorCellMap(const GeneratorCellMap &) = delete;
    GeneratorCellMap &operator=(const GeneratorCellMap &) = delete;
    ~GeneratorCellMap() { Clear(); }

    // Every cell input of the builders that hold input data, whose data then goes (the records
    // keep the inputs); marks the cells with several sectors in the system's overlap map.
    void BuildCellMap(const Array<GeneratorSectorBuilder *> &builders);
    // Every mapped cell in regular mode, else only the affected cells (sorted, no duplicates);
    // the map is emptied. False, naming the cell, when a cell has too many sectors.
    bool CreateNavDataElements(const Array<CellPos> *affectedCells);
    bool CreateCellElements(const CellInputRecord &record);
    void CollectCellEntries(u32 i, const CellInputRecord &record, CellInputRecord &target) const;

    CellInputRecord *Get(i32 x, i32 y) const { return m_grid.Get(x, y); }
    const Array<Ptr<CellInputRecord>> &GetRecords() const { return m_records; }
    void Clear();

private:
    GuidCompound MakeKey() const;

    GeneratorSystem &m_system;
    SparseCellGrid<CellInputRecord> m_grid; // items held by m_records, not by the grid
    Array<Ptr<CellInputRecord>> m_records;  // in creation order
};

} // namespace Ostra
