// Development build only: the abstract graphs of one sector, chunk by chunk, saved as the
// sector's ".AbstractData" file.
#pragma once

#if defined(WENDRAL_DEV)

#include "wendralruntime/abstractgraph/blobs/abstractgraphgenerator.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

class CellBoxFilter;
class Database;
class FileOpener;

class AbstractGraphDataGenerator {
public:
    AbstractGraphDataGenerator();
    ~AbstractGraphDataGenerator();
    AbstractGraphDataGenerator(const AbstractGraphDataGenerator &) = delete;
    AbstractGraphDataGenerator &operator=(const AbstractGraphDataGenerator &) = delete;

    void SetOutputDirectories(const char *outputDirectory, const char *relativeOutputDirectory);
    void SetExtentInNumberOfCells(u32 extent) { m_extent = extent; }
    // The NavData must be associated with an empty, stable database and not be added to it.
    // Releases the reference it is handed.
    bool InitFromNavData(Ptr<NavData> navData);
    bool Generate();
    // Adds this sector's figures into run totals (sums; the caller divides by the sector count).
    void AccumulateStatistics(AbstractGraphStatistics &totals, u32 &sectorCount) const;
    // "<out>/<relative>/<sector>.AbstractData"; only a warning when there is no graph.
    bool SaveAbstractData(const char *sectorName, FileOpener *opener, u32 endianness);

    // The chunks [first, first + size) along one axis of `count` cells for an extent.
    static void SplitAxis(i32 count, u32 extent, Array<i32> &sizes);
    // Side masks of the cells of a chunk: the sides facing the chunk's outside or a position
    // without a NavCell.
    bool ComputeBorderCells(const CellBox &chunk);

    AbstractGraphStatistics &GetStatistics() { return m_statistics; }
    NavData *GetNavData() const { return m_navData.Get(); }
    const NavMeshElementBlob *GetNavMeshBlob() const { return m_navMeshBlob; }
    const CellBox &GetCellBox() const { return m_cellBox; }
    u32 GetGraphCount() const { return m_graphCount; }
    BlobHandler *GetGraph(u32 i) const { return m_graphs[i].Get(); }
    const Array<CellPos> &GetBorderCells() const { return m_borderCells; }
    const Array<u8> &GetBorderMasks() const { return m_borderMasks; }
    const CellBoxFilter *GetChunkFilter() const { return m_chunkFilter.Get(); }
    u32 GetResult() const { return m_result; }

private:
    bool GenerateChunk(const CellBox &chunk);
    void ComputeStatistics();

    Ptr<Database> m_database;
    Ptr<NavData> m_navData;
    String m_outputDirectory;
    String m_relativeOutputDirectory;
    u32 m_extent = 10;
    const NavMeshElementBlob *m_navMeshBlob = nullptr;
    CellBox m_cellBox;
    AbstractGraphGenerator m_generator;
    Array<Ptr<BlobHandler>> m_graphs;
    u32 m_graphCount = 0;
    AbstractGraphStatistics m_statistics;
    Ptr<CellBoxFilter> m_chunkFilter;
    Array<CellPos> m_borderCells;
    Array<u8> m_borderMasks;
    u32 m_result = 1;
};

} // namespace Ostra

#endif
