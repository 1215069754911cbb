/*
 * Generates the abstract graphs of one sector and saves them to a file. InitFromNavData checks the
 * data and its database and picks the navmesh. Generate then puts the data into the database for
 * the length of the run, splits the cell box into chunks and makes at most one graph for each. For
 * a chunk, the cells with open sides on its border are found first, and they and a cell filter are
 * what the graph generator works from. The graphs gather in m_graphs, of which the first
 * m_graphCount entries count, and statistics and saving read them from there.
 */
#include "wendralruntime/abstractgraph/blobs/abstractgraphdatagenerator.h"

#if defined(WENDRAL_DEV)

#include "wendralruntime/base/filehandler.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/files/fileopener.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navdata/sectordescriptor.h"
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/visualdebug/cellboxfilter.h"

#include <chrono>

namespace Ostra {

namespace {

// Cell step towards each side. Opposite sides are two apart, which the border search uses to find
// a neighbour's facing side.
constexpr i32 SideStep[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

// Sides on which some floor of the cell has a cell-boundary half-edge.
u8 CellBoundarySides(const NavCell &cell) {
    u8 mask = 0;
    for (u32 k = 0; k < cell.m_floorCount; ++k)
        mask = u8(mask | AbstractGraphFloorBoundarySides(cell, k));
    return mask;
}

} // namespace

AbstractGraphDataGenerator::AbstractGraphDataGenerator() {
    // One filter serves all chunks: it is cleared and filled for each, and the graph generator is
    // given a clone.
    m_chunkFilter.Adopt(new CellBoxFilter());
}

AbstractGraphDataGenerator::~AbstractGraphDataGenerator() = default;

void AbstractGraphDataGenerator::SetOutputDirectories(const char *outputDirectory,
                                                      const char *relativeOutputDirectory) {
    m_outputDirectory = String(outputDirectory ? outputDirectory : "");
    m_relativeOutputDirectory = String(relativeOutputDirectory ? relativeOutputDirectory : "");
}

// The checks do not stop at the first failure, so one call logs several problems. A failed check
// returns before the navmesh, box and graph count are replaced. The data must be outside the
// database here, as Generate adds it itself.
bool AbstractGraphDataGenerator::InitFromNavData(Ptr<NavData> navData) {
    m_result = 1;
    m_statistics = AbstractGraphStatistics();
    m_database = navData ? navData->GetDatabase() : nullptr;
    if (!m_database) {
        OSTRA_LOG_ERROR(
            "No database associated to this NavData, it must be associated to a Database, but not "
            "loaded into it");
        m_result = 0;
    } else {
        Database &db = *m_database;
        if (!db.m_addRequests.IsEmpty() || !db.m_removeRequests.IsEmpty() || db.IsDatabaseUpdatingNavData()) {
            OSTRA_LOG_ERROR("Database is not in a stable state to generate");
            m_result = 0;
        }
        if (!db.m_inDatabase.IsEmpty() || !db.m_removeRequests.IsEmpty() || !db.m_beingRemoved.IsEmpty()) {
            OSTRA_LOG_ERROR("Database should be empty");
            m_result = 0;
        }
    }
    if (navData &&
        (navData->GetStatus() != NavDataStatus_NotInDatabase || navData->GetCollectionIndex() != -1)) {
        OSTRA_LOG_ERROR("NavData should not be added to any Databases");
        m_result = 0;
    }
    const BlobCollection *meshes = navData ? navData->GetNavMeshElementCollection() : nullptr;
    if (meshes && meshes->GetCount() >= 2) {
        OSTRA_LOG_ERROR("NavData should be made of one ond only one NavMesh, overlap are not supported by "
                        "AbstractGraphs");
        m_result = 0;
    }
    if (!navData) m_result = 0;
    if (m_result == 0) return false;

    m_navMeshBlob = nullptr;
    m_cellBox = CellBox();
    m_navData = navData;
    // Data with no navmesh, or with one that has no cells, is accepted: m_navMeshBlob stays null,
    // and Generate then succeeds with no graph.
    if (meshes && meshes->GetCount() != 0) {
        const i32 main = navData->GetMainNavMeshElementIndex();
        if (main < 0) {
            OSTRA_LOG_ERROR("NavData does not contain a main NavMeshElement");
            m_result = 0;
            return false;
        }
        const auto *blob = static_cast<const NavMeshElementBlob *>(meshes->GetHandler(uptr(main))->GetBlob());
        if (blob->GetCellCount() != 0) {
            m_navMeshBlob = blob;
            m_cellBox = blob->m_cellBox;
            // The splitting into chunks uses the counts, so they are derived again from the
            // corners.
            m_cellBox.UpdateCounts();
        }
    }
    // The generator is handed this object, so the navmesh, box and data are set before it.
    m_generator.Init(*this);
    m_graphCount = 0;
    m_result = 1;
    return true;
}

// Cuts `count` cells into chunk sizes that add up to `count`. An extent of 0 means no splitting,
// and a count below 1 gives no chunks.
void AbstractGraphDataGenerator::SplitAxis(i32 count, u32 extent, Array<i32> &sizes) {
    sizes.Clear();
    if (count < 1) return;
    // An axis no longer than the extent is one chunk: a narrow sector still gets its graph.
    if (extent == 0 || u32(count) <= extent) {
        sizes.PushBack(count);
        return;
    }
    // For 25 cells and an extent of 10, whole is 2 and rest is 5.
    const i32 e = i32(extent), whole = count / e, rest = count % e;
    if (rest == 0) {
        for (i32 i = 0; i < whole; ++i)
            sizes.PushBack(e);
        return;
    }
    // The remainder and one extent are shared by the first and the last chunk, the first larger.
    const i32 t = e + rest;
    // With 25 and 10, t is 15: the first chunk gets 8, one middle chunk 10 and the last 7. This
    // avoids a thin last chunk of 5. For 11 cells t is 11 and the chunks are 6 and 5. No chunk
    // exceeds the extent, since t is below twice the extent.
    sizes.PushBack(t - t / 2);
    for (i32 i = 1; i < whole; ++i)
        sizes.PushBack(e);
    sizes.PushBack(t / 2);
}

// Runs after a successful InitFromNavData, which also resets the graph count; this method does
// not. The first chunk that fails ends both loops, and the graphs made until then stay in
// m_graphs.
bool AbstractGraphDataGenerator::Generate() {
    const auto start = std::chrono::steady_clock::now();
    m_statistics.m_totalGenerationTime = 0.0f;
    bool result = true;
    bool added = false;
    if (m_navMeshBlob) {
        // The border search looks cells up in the database's cell grid, so the data has to be in
        // the database before the first chunk.
        added = m_navData->AddToDatabaseImmediate();
        if (!added) {
            OSTRA_LOG_ERROR("The NavData of sector [%s] could not be added to the generation's database",
                            m_navData->GetSectorName().CStr());
            result = false;
        }
        Array<i32> widths, heights;
        SplitAxis(m_cellBox.m_countX, m_extent, widths);
        SplitAxis(m_cellBox.m_countY, m_extent, heights);
        i32 y = m_cellBox.m_minY;
        for (uptr r = 0; result && r < heights.GetSize(); y += heights[r++]) {
            i32 x = m_cellBox.m_minX;
            for (uptr c = 0; result && c < widths.GetSize(); x += widths[c++]) {
                // Box corners are inclusive, hence the -1: a chunk at x 0 with width 8 covers 0 to
                // 7, and the next starts at 8. The loop header moves x on after `continue` as
                // well.
                if (GenerateChunk(CellBox(x, y, x + widths[c] - 1, y + heights[r] - 1))) continue;
                if (m_extent != 0) OSTRA_LOG_ERROR("Aborting AbtsractGraph Generation");
                result = false;
            }
        }
    }
    m_result = result ? 1 : 0;
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
            .count();
    m_statistics.m_totalGenerationTime += float(double(us) * 1e-6);
    // Only data added here is taken out again, also when a chunk failed. The time was taken before
    // this, so it covers adding but not removal.
    if (added) m_navData->RemoveFromDatabaseImmediate();
    // Needs only the graph blobs, so it can follow the removal.
    ComputeStatistics();
    return result;
}

// Finds the cells of the chunk through which its navmesh can be left, with a mask of the open
// sides of each. The chunk filter is filled on the way. False means the chunk could not be
// examined; a chunk without border cells still gives true.
bool AbstractGraphDataGenerator::ComputeBorderCells(const CellBox &chunkBox) {
    CellBox chunk;
    const bool overlaps = CellBox::Intersect(chunkBox, m_cellBox, chunk);
    m_borderCells.Clear();
    m_borderMasks.Clear();
    if (!overlaps || !m_database || !m_database->m_navCellGrid) return false;
    m_chunkFilter->Clear();
    if (!m_chunkFilter->SetCellBox(chunk)) return false;
    NavCellGrid &grid = *m_database->m_navCellGrid;
    const u32 w = u32(chunk.m_countX);
    Array<u8> masks;
    masks.Resize(uptr(w) * u32(chunk.m_countY));
    // Masks are stored row by row from the chunk's lowest corner, so the chunk's minimum is taken
    // off first.
    auto at = [&](i32 x, i32 y) -> u8 & { return masks[uptr(y - chunk.m_minY) * w + u32(x - chunk.m_minX)]; };
    for (i32 x = chunk.m_minX; x <= chunk.m_maxX; ++x)
        for (i32 y = chunk.m_minY; y <= chunk.m_maxY; ++y)
            if (const NavCell *cell = grid.GetNavCellAtCellPos(CellPos{x, y})) {
                at(x, y) = CellBoundarySides(*cell);
                // Every cell with navmesh is allowed, whether or not it turns out to be a border
                // cell, so the filter also covers the chunk's interior.
                m_chunkFilter->AllowCell(CellPos{x, y});
            }
    for (i32 x = chunk.m_minX; x <= chunk.m_maxX; ++x)
        for (i32 y = chunk.m_minY; y <= chunk.m_maxY; ++y)
            for (u32 s = 0; s < 4; ++s) {
                // A side is closed when the neighbour lies in the chunk and has navmesh, and the
                // neighbour's facing side is closed with it. For cells (0, 0) and (1, 0), bit 0 of
                // the first and bit 2 of the second go. Doing both at once also closes a pair
                // where only one cell has a boundary edge, in whichever order they are visited.
                if (!(at(x, y) & (1u << s))) continue;
                const i32 nx = x + SideStep[s][0], ny = y + SideStep[s][1];
                if (!chunk.ContainsPos(nx, ny) || !grid.GetNavCellAtCellPos(CellPos{nx, ny})) continue;
                at(x, y) = u8(at(x, y) & ~(1u << s));
                at(nx, ny) = u8(at(nx, ny) & ~(1u << ((s + 2) % 4)));
            }
    // What remains faces a cell outside the chunk or one without navmesh. The two arrays grow
    // together, so entry i of the masks belongs to entry i of the cells.
    for (i32 x = chunk.m_minX; x <= chunk.m_maxX; ++x)
        for (i32 y = chunk.m_minY; y <= chunk.m_maxY; ++y)
            if (at(x, y)) {
                m_borderCells.PushBack(CellPos{x, y});
                m_borderMasks.PushBack(at(x, y));
            }
    return true;
}

bool AbstractGraphDataGenerator::GenerateChunk(const CellBox &chunk) {
    if (!ComputeBorderCells(chunk)) return false;
    // With no way out of the chunk there is nothing to join to other graphs, so it counts as done
    // without one.
    if (m_borderCells.IsEmpty()) return true;
    Ptr<CellBoxFilter> filter;
    filter.Adopt(m_chunkFilter->Clone());
    if (!filter) return false;
    // Grows ahead of need: 0, 2, 6, 14 slots. Slots from m_graphCount on may be empty or left from
    // an earlier run, so readers must stop at the count, not at the array's size.
    if (m_graphCount == m_graphs.GetSize()) m_graphs.Resize(2 * uptr(m_graphCount) + 2);
    Ptr<BlobHandler> graph;
    if (!m_generator.Generate(graph, filter.Get(), m_borderCells.GetData(), m_borderMasks.GetData(),
                              u32(m_borderCells.GetSize())))
        return false;
    // The generator may succeed without making a graph; no slot is used then, which keeps the
    // counted entries non-null.
    if (graph) m_graphs[m_graphCount++] = graph;
    return true;
}

// Averages are whole numbers, rounded down, and every graph weighs the same whatever its size. The
// early return avoids dividing by zero graphs.
void AbstractGraphDataGenerator::ComputeStatistics() {
    m_statistics.m_graphCount = m_graphCount;
    m_statistics.m_averageNodeCount = 0;
    m_statistics.m_averageNeighbourCount = 0;
    if (m_graphCount == 0) return;
    u64 nodes = 0, neighbours = 0;
    for (u32 g = 0; g < m_graphCount; ++g) {
        const auto &blob = *static_cast<const AbstractGraphBlob *>(m_graphs[g]->GetBlob());
        const u32 n = blob.GetNodeCount();
        u64 links = 0;
        for (u32 e = 0; e < blob.m_costs.GetCount(); ++e)
            links += blob.m_costs.GetValues()[e] >= 0.0f ? 2 : 0; // each entry is one pair, both ways
        nodes += n;
        // A graph of 3 nodes with 2 connected pairs has 4 links and adds 4 / 3 = 1. A graph
        // without nodes adds 0.
        neighbours += n ? links / n : 0;
    }
    m_statistics.m_averageNodeCount = u32(nodes / m_graphCount);
    m_statistics.m_averageNeighbourCount = u32(neighbours / m_graphCount);
}

// Adds one sector to running totals. The averages are summed as they are, so a mean over sectors
// needs a division by sectorCount.
void AbstractGraphDataGenerator::AccumulateStatistics(AbstractGraphStatistics &totals,
                                                      u32 &sectorCount) const {
    totals.m_graphCount += m_statistics.m_graphCount;
    totals.m_averageNodeCount += m_statistics.m_averageNodeCount;
    totals.m_averageNeighbourCount += m_statistics.m_averageNeighbourCount;
    totals.m_nodeCreationTime += m_statistics.m_nodeCreationTime;
    totals.m_costComputationTime += m_statistics.m_costComputationTime;
    totals.m_totalGenerationTime += m_statistics.m_totalGenerationTime;
    ++sectorCount;
}

bool AbstractGraphDataGenerator::SaveAbstractData(const char *sectorName, FileOpener *opener,
                                                  u32 endianness) {
    // Having no graphs is not a failure: nothing is opened or written, and a file already there
    // stays as it is.
    if (m_graphCount == 0) {
        OSTRA_LOG_WARNING("No AbstractGraph to be saved for sector [%s]", sectorName);
        return true;
    }
    // Parts joined with '/', which every platform's file layer takes.
    const String file(sectorName, ".AbstractData", "");
    // The relative directory is appended only when set, so the path gets no empty part.
    const String folder = m_relativeOutputDirectory.IsEmpty()
                              ? m_outputDirectory
                              : String(m_outputDirectory.CStr(), "/", m_relativeOutputDirectory.CStr());
    const String full(folder.CStr(), "/", file.CStr());
    DefaultFileOpener defaultOpener;
    FileHandler handler;
    File *opened = handler.OpenForWrite(full.CStr(), opener ? opener : &defaultOpener, true);
    if (!opened) {
        OSTRA_LOG_ERROR("Could not open file [%s] for writing", full.CStr());
        return false;
    }
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    SectorDescriptor descriptor;
    descriptor.m_sectorName = String(sectorName);
    descriptor.m_generatorRelativeOutputDirectory = m_relativeOutputDirectory;
    descriptor.m_databaseIndex = m_database ? m_database->m_databaseIndex : 0;
    Ptr<BlobHandler> sectorBlob;
    sectorBlob.Adopt(new TypedBlobHandler<SectorDescriptorBlob>());
    SectorDescriptorBlobBuilder builder(descriptor);
    if (!builder.Build(*sectorBlob)) return false;
    // The sector descriptor goes in before the graphs, so it is the first blob of the aggregate
    // and the graphs follow in the order of their chunks.
    aggregate->AddBlobHandler(sectorBlob.Get());
    for (u32 g = 0; g < m_graphCount; ++g)
        aggregate->AddBlobHandler(m_graphs[g].Get());
    return aggregate->Save(opened, endianness);
}

} // namespace Ostra

#endif
