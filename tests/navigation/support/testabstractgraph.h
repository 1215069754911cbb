// Writes abstract graph blobs for tests: cells with one floor each, nodes listed per side, every
// pair of nodes connected at cost 1 unless costs are given.
#pragma once

#include "navigation/support/testmesh.h"

#include "wendralruntime/abstractgraph/blobs/abstractgraphblob.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobhandler.h"

#include <array>
#include <cstring>
#include <vector>

namespace navtest {

// A test fills the cells, and the coverage and costs where they matter, then Build writes
// everything into one block. Nodes are numbered cell by cell, within a cell side by side, and
// within a side in list order; NodeIndex and Build must agree on this order.
struct TestAbstractGraph {
    struct Node {
        Ostra::u8 x, y;
        float altitude;
    };
    struct Cell {
        Ostra::CellPos pos;
        Ostra::u32 floorIdx = 0;
        std::array<std::vector<Node>, 4> sides; // +x, +y, -x, -y
    };

    Ostra::NavMeshGenParameters parameters = TestMesh().parameters;
    std::vector<Cell> cells;
    std::vector<bool> uncovered; // row-major over the box; empty: every cell covered
    // One cost per unordered pair of nodes, so 4 nodes have 6. A shorter list is filled up with 1
    // and surplus entries are ignored.
    std::vector<float> costs;    // empty: all 1

    // The returned reference holds only until the next AddCell, which may move the vector's
    // contents, so fill one cell before adding another.
    Cell &AddCell(Ostra::i32 x, Ostra::i32 y) {
        cells.push_back(Cell{{x, y}, 0, {}});
        return cells.back();
    }
    // The box of the cells.
    Ostra::CellBox Box() const {
        Ostra::CellBox box;
        for (const Cell &c : cells)
            box.ExpandByPos(c.pos.x, c.pos.y);
        return box;
    }
    Ostra::u32 NodeCount() const {
        Ostra::u32 n = 0;
        for (const Cell &c : cells)
            for (const auto &side : c.sides)
                n += Ostra::u32(side.size());
        return n;
    }
    // The graph-wide index of a cell's node on a side.
    Ostra::u32 NodeIndex(Ostra::u32 cell, Ostra::u32 side, Ostra::u32 i) const {
        // Counts the nodes of all earlier cells, then those of the earlier sides. If cell 0 has
        // sides of 2, 0, 1 and 0 nodes and cell 1 has one node on side 0, then cell 1, side 1,
        // node 0 gets 3 + 1 + 0 = 4. The indices are not range-checked.
        Ostra::u32 n = 0;
        for (Ostra::u32 c = 0; c < cell; ++c)
            n += Ostra::u32(cells[c].sides[0].size() + cells[c].sides[1].size() + cells[c].sides[2].size() +
                            cells[c].sides[3].size());
        for (Ostra::u32 s = 0; s < side; ++s)
            n += Ostra::u32(cells[cell].sides[s].size());
        return n + i;
    }

    // Works in two passes: the first only hands out offsets, which fixes the total size, and the
    // second fills the zeroed block at those offsets. A piece added to one pass needs its match in
    // the other.
    BlobImage Build() const {
        using namespace Ostra;
        const CellBox box = Box();
        const u32 nodeCount = NodeCount();
        const u32 boxCells = u32(box.m_countX * box.m_countY);
        // Rounds up to whole 32-bit words: 33 cells need (33 + 31) / 32 = 2.
        const u32 words = (boxCells + 31) / 32;
        // Offsets first, 8-aligned pieces, then the bytes.
        uptr size = 0;
        auto take = [&size](uptr n) {
            // Rounds the running size up to a multiple of 8 before each piece: after 13 bytes the
            // next piece starts at 16.
            size = (size + 7) & ~uptr(7);
            const uptr at = size;
            size += n;
            return at;
        };
        const uptr root = take(sizeof(AbstractGraphBlob));
        const uptr bits = take(words * 4);
        const uptr nodes = take(nodeCount * sizeof(AbstractGraphNodeBlob));
        // Room for n(n-1)/2 floats. The inner test keeps the unsigned n - 1 from wrapping round
        // when there are no nodes.
        const uptr costArray = take(uptr(nodeCount) * (nodeCount ? nodeCount - 1 : 0) / 2 * 4);
        const uptr cellRefs = take(cells.size() * 8);
        // Per cell: cell, floor ref, floor, altitudes, positions, end. A reference's size covers
        // the referenced blob and everything it points to.
        std::vector<std::array<uptr, 6>> at;
        for (const Cell &c : cells) {
            const u32 n = u32(c.sides[0].size() + c.sides[1].size() + c.sides[2].size() + c.sides[3].size());
            const uptr cell = take(sizeof(AbstractGraphCellBlob));
            const uptr ref = take(8);
            const uptr floor = take(sizeof(AbstractGraphFloorBlob));
            const uptr altitudes = take(n * 4);
            const uptr positions = take(n * 2);
            // The last entry is the size reached so far, which marks where this cell's data ends,
            // before any padding for the next piece.
            at.push_back({cell, ref, floor, altitudes, positions, size});
        }
        size = (size + 7) & ~uptr(7); // blobs come in whole words
        BlobImage image;
        // Zero filling matters: the coverage bits are only ever set below, so an uncovered cell
        // relies on its bit starting at 0.
        image.storage.assign(size / 8, 0);
        image.size = u32(size);
        u8 *base = image.data();
        auto point = [base](auto &array, u32 count, uptr target) {
            array.m_count = count;
            // The offset counts from the m_offset field itself and not from the start of the
            // image, so the block can be copied elsewhere whole. A field at byte 100 pointing to
            // byte 164 stores 64.
            array.m_offset = i32(i64(target) - (reinterpret_cast<u8 *>(&array.m_offset) - base));
        };
        auto &graph = *new (base + root) AbstractGraphBlob();
        graph.m_genParameters = parameters;
        graph.m_cellBox = box;
        graph.m_coveredCellBitCount = boxCells;
        point(graph.m_coveredCellBits, words, bits);
        // Cells beyond the end of uncovered count as covered. Cell 35 sets bit 3 of word 1.
        for (u32 i = 0; i < boxCells; ++i)
            if (i >= uncovered.size() || !uncovered[i])
                reinterpret_cast<u32 *>(base + bits)[i / 32] |= 1u << (i % 32);
        point(graph.m_nodes, nodeCount, nodes);
        point(graph.m_costs, u32(uptr(nodeCount) * (nodeCount ? nodeCount - 1 : 0) / 2), costArray);
        for (u32 i = 0; i < graph.m_costs.GetCount(); ++i)
            graph.m_costs.GetValues()[i] = i < costs.size() ? costs[i] : 1.0f;
        point(graph.m_cells, u32(cells.size()), cellRefs);
        u32 first = 0;
        for (u32 c = 0; c < cells.size(); ++c) {
            auto &ref = reinterpret_cast<BlobRef<AbstractGraphCellBlob> *>(base + cellRefs)[c];
            // The count of a reference is in bytes, here from the cell blob to the end of its node
            // positions.
            point(ref.m_array, u32(at[c][5] - at[c][0]), at[c][0]);
            auto &cell = *new (base + at[c][0]) AbstractGraphCellBlob();
            cell.m_cellPos = cells[c].pos;
            point(cell.m_floors, 1, at[c][1]);
            point(reinterpret_cast<BlobRef<AbstractGraphFloorBlob> *>(base + at[c][1])->m_array,
                  u32(at[c][5] - at[c][2]), at[c][2]);
            auto &floor = *new (base + at[c][2]) AbstractGraphFloorBlob();
            floor.m_floorIdx = cells[c].floorIdx;
            // This index is graph-wide, while the side starts below count from the cell's own
            // first node.
            floor.m_firstNodeIdx = first;
            u32 local = 0;
            for (u32 s = 0; s < 4; ++s) {
                // Sides of 2, 0, 1 and 0 nodes give starts of 0, 2, 2 and 3, so an empty side
                // shares its start with the next one.
                floor.m_firstNodeOnSide[s] = u16(local);
                floor.m_nodeCountOnSide[s] = u16(cells[c].sides[s].size());
                for (const Node &node : cells[c].sides[s]) {
                    reinterpret_cast<float *>(base + at[c][3])[local] = node.altitude;
                    reinterpret_cast<AbstractGraphNodePosBlob *>(base + at[c][4])[local] = {node.x, node.y};
                    // Altitudes and positions are indexed within the cell, but the node array is
                    // shared by the graph and needs first added. The cell index is stored in 16
                    // bits.
                    reinterpret_cast<AbstractGraphNodeBlob *>(base + nodes)[first + local] = {u16(c), 0};
                    ++local;
                }
            }
            point(floor.m_altitudes, local, at[c][3]);
            point(floor.m_positions, local, at[c][4]);
            first += local;
        }
        return image;
    }
};

// A blob aggregate image holding the graphs and, when given, a navmesh element. Needs a started
// base system.
inline std::vector<Ostra::u8> AggregateImageWithGraphs(const std::vector<BlobImage> &graphs,
                                                       const BlobImage *element = nullptr) {
    using namespace Ostra;
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    // The element goes in before the graphs, which then follow in the order given.
    if (element) {
        Ptr<BlobHandler> handler;
        handler.Adopt(new TypedBlobHandler<NavMeshElementBlob>());
        // A plain byte copy is enough because the offsets inside the image are relative to their
        // own fields.
        std::memcpy(handler->AllocateBlob(element->size, sizeof(NavMeshElementBlob)), element->data(),
                    element->size);
        aggregate->AddBlobHandler(handler.Get());
    }
    for (const BlobImage &graph : graphs) {
        Ptr<BlobHandler> handler;
        handler.Adopt(new TypedBlobHandler<AbstractGraphBlob>());
        std::memcpy(handler->AllocateBlob(graph.size, sizeof(AbstractGraphBlob)), graph.data(), graph.size);
        aggregate->AddBlobHandler(handler.Get());
    }
    std::vector<u8> image(aggregate->GetSerializedSize());
    // A failed save yields an empty vector, which is how the caller can tell.
    if (!aggregate->SaveToMemory(image.data(), 0)) image.clear();
    return image;
}

} // namespace navtest
