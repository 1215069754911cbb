// Small navigation meshes written in code for the navigation tests: cells of floors of
// counter-clockwise triangles, turned into a NavMeshElementBlob image with its half-edge words,
// pairs, boundary records and link tables computed.
#pragma once

#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"

#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace navtest {

struct TestFloor {
    struct Point {
        Ostra::u8 x, y;
        float altitude;
    };
    std::vector<Point> vertices;
    std::vector<std::array<Ostra::u32, 3>> triangles; // vertex indices, counter-clockwise
    std::vector<Ostra::u16> triangleNavTags;          // per triangle; empty: all NavTag 0
    std::vector<std::vector<Ostra::u32>> navTags{{}}; // the values of each NavTag
    // Directed vertex pairs written as obstacles even where a pair exists.
    std::set<std::pair<Ostra::u32, Ostra::u32>> obstacleEdges;
    // Directed vertex pairs on the border with another floor of the cell (type 4); any other
    // unpaired edge inside the cell is an obstacle.
    std::set<std::pair<Ostra::u32, Ostra::u32>> floorBoundaryEdges;
    float altitude = 0.0f; // for vertices added without one

    Ostra::u32 AddVertex(int x, int y) { return AddVertex(x, y, altitude); }
    Ostra::u32 AddVertex(int x, int y, float z);
    // The vertex at (x, y), added when missing.
    Ostra::u32 Vertex(int x, int y);
    void AddTriangle(Ostra::u32 a, Ostra::u32 b, Ostra::u32 c) { triangles.push_back({a, b, c}); }
    // The same from pixel positions, the vertices found or added in the order given.
    void AddTriangleAt(int x0, int y0, int x1, int y1, int x2, int y2);
    // Marks the directed edge between two existing vertices.
    void MarkFloorBoundary(int x0, int y0, int x1, int y1) {
        floorBoundaryEdges.insert({Vertex(x0, y0), Vertex(x1, y1)});
    }
    void MarkObstacle(int x0, int y0, int x1, int y1) {
        obstacleEdges.insert({Vertex(x0, y0), Vertex(x1, y1)});
    }
    // Two counter-clockwise triangles over [x0, x1] x [y0, y1], sharing the diagonal.
    void AddSquare(int x0, int y0, int x1, int y1);
};

struct TestCell {
    Ostra::i32 x = 0;
    Ostra::i32 y = 0;
    std::vector<TestFloor> floors;
};

// Bytes kept 8-aligned, as a loaded blob is.
struct BlobImage {
    std::vector<std::uint64_t> storage;
    Ostra::u32 size = 0;

    Ostra::u8 *data() { return reinterpret_cast<Ostra::u8 *>(storage.data()); }
    const Ostra::u8 *data() const { return reinterpret_cast<const Ostra::u8 *>(storage.data()); }
    Ostra::NavMeshElementBlob &Element() { return *reinterpret_cast<Ostra::NavMeshElementBlob *>(data()); }
    Ostra::NavCellBlob &Cell(Ostra::u32 c);
    Ostra::NavFloorBlob &Floor(Ostra::u32 c, Ostra::u32 f);
};

struct TestMesh {
    Ostra::NavMeshGenParameters parameters;
    std::vector<TestCell> cells;

    // 0.01 world units per coordinate, 32-pixel cells.
    TestMesh();
    TestCell &AddCell(Ostra::i32 x, Ostra::i32 y);
    TestFloor &AddFloor(Ostra::i32 cellX, Ostra::i32 cellY);

    BlobImage Build() const;
    // A blob aggregate image holding this mesh's element, in this machine's byte order or the other
    // one, as a NavData file would hold it. Needs a started base system.
    std::vector<Ostra::u8> BuildAggregateImage(bool foreignOrder = false) const;
    // The floor blob alone, as it sits inside a cell.
    static BlobImage BuildFloor(const TestFloor &floor, Ostra::i32 cellSizeInPixel);
};

// A blob aggregate image holding one element image (possibly damaged). Needs a started base system.
std::vector<Ostra::u8> AggregateImageOf(const BlobImage &element, bool foreignOrder = false);

// Damage done to a built image for the refusal tests; each changes the first floor of cell 0.
enum class Break {
    BadOffset,       // the half-edge array points past the end of the image
    IndexOutOfRange, // a start vertex beyond the vertex count
    ClockwiseTriangle,
    UnpairedEdge, // a paired half-edge names a half-edge that does not point back
};
void ApplyBreak(BlobImage &image, Break what);

// A runtime floor over a floor blob (which must outlive it) in the given database; a database
// without metrics gets the kit's. The caller releases the floor.
Ostra::NavFloor *CreateRuntimeFloor(const BlobImage &floorBlob, Ostra::Database &database,
                                    Ostra::CellPos cell = {});

} // namespace navtest
