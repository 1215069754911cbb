/*
 * Flattens lists of triangles into one relocatable byte image, working from the inside out.
 * BuildFloorParts makes a floor's half-edge words and link tables together with the boundary
 * records its cell needs, BuildCell nests the floor blobs behind those records, and
 * TestMesh::Build nests the cells in the element root. Writer carries the layout at each level,
 * and the byte offsets passed to it must match the blob structs' members. The remaining functions
 * wrap a finished image in an aggregate, damage it in place or start a runtime floor on it.
 */
#include "navigation/support/testmesh.h"

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobhandler.h"

#include <algorithm>
#include <cstring>
#include <map>

using namespace Ostra;

namespace navtest {

// Positions are stored in one byte each, so x and y must lie in 0 to 255.
u32 TestFloor::AddVertex(int x, int y, float z) {
    vertices.push_back({u8(x), u8(y), z});
    return u32(vertices.size() - 1);
}

// Matches on position alone and returns the lowest index, whatever its altitude; an added vertex
// takes the floor's default altitude.
u32 TestFloor::Vertex(int x, int y) {
    for (u32 i = 0; i < vertices.size(); ++i)
        if (vertices[i].x == x && vertices[i].y == y) return i;
    return AddVertex(x, y);
}

void TestFloor::AddTriangleAt(int x0, int y0, int x1, int y1, int x2, int y2) {
    // Three separate statements fix the numbering of new vertices; as arguments of a single call
    // their order of evaluation would be unspecified.
    const u32 a = Vertex(x0, y0);
    const u32 b = Vertex(x1, y1);
    const u32 c = Vertex(x2, y2);
    AddTriangle(a, b, c);
}

// Needs x0 < x1 and y0 < y1 for counter-clockwise triangles. The diagonal runs c to a in the first
// and a to c in the second, so the two half-edges pair up.
void TestFloor::AddSquare(int x0, int y0, int x1, int y1) {
    const u32 a = Vertex(x0, y0);
    const u32 b = Vertex(x1, y0);
    const u32 c = Vertex(x1, y1);
    const u32 d = Vertex(x0, y1);
    AddTriangle(a, b, c);
    AddTriangle(a, c, d);
}

namespace {

// A growing byte image whose arrays are written behind its root.
struct Writer {
    std::vector<u8> bytes;

    u32 Reserve(u32 n, u32 align = 4) {
        // Rounds up to the alignment, which must be a power of two: 84 bytes with alignment 8 give
        // 88. Callers keep offsets, not pointers, because the resize may move the bytes.
        const u32 at = (u32(bytes.size()) + align - 1) & ~(align - 1);
        bytes.resize(at + n, 0);
        return at;
    }
    template <typename T> void Put(u32 at, const T &v) { std::memcpy(&bytes[at], &v, sizeof(T)); }
    void Link(u32 header, u32 count, u32 target) {
        Put(header, count);
        // The offset counts from its own field, four bytes after the count: header 16 and target
        // 100 store 80. An empty array stores 0 for both.
        Put(header + 4, count ? i32(target) - i32(header + 4) : 0);
    }
    template <typename T> void Array(u32 header, const std::vector<T> &values) {
        if (values.empty()) return Link(header, 0, 0);
        const u32 at = Reserve(u32(values.size() * sizeof(T)), alignof(T) < 4 ? 4 : alignof(T));
        std::memcpy(&bytes[at], values.data(), values.size() * sizeof(T));
        Link(header, u32(values.size()), at);
    }
    // Built blobs are whole words long, so the next blob of an aggregate stays aligned.
    std::vector<u8> Finish() {
        bytes.resize((bytes.size() + 3) & ~size_t(3), 0);
        // Leaves the writer without its bytes, so this must be the last call on it.
        return std::move(bytes);
    }
    // A finished blob copied in, its reference counting its whole size.
    void Nested(u32 header, const std::vector<u8> &blob) {
        // Offsets inside the blob are relative to their own fields, so it can be copied whole
        // without patching.
        const u32 at = Reserve(u32(blob.size()), 8);
        std::memcpy(&bytes[at], blob.data(), blob.size());
        Link(header, u32(blob.size()), at);
    }
};

// A floor's own blob and the boundary data stored beside it in the cell. Entry k of recordEdges
// describes link k of the floor.
struct Built {
    std::vector<u8> floor;
    std::vector<u32> recordEdges;
    std::vector<NavVertex> recordVertices;
    std::vector<float> recordAltitudes;
    u16 groupFirst[5] = {};
    u16 groupCount[5] = {};
};

// The side of the cell an unpaired edge lies on, or 4 inside the cell.
u32 SideOf(const TestFloor::Point &a, const TestFloor::Point &b, int size) {
    // Both ends must lie on the same side. With size 32, (32, 0) to (32, 8) gives 0, while (0, 4)
    // to (8, 4) gives 4.
    if (a.x == b.x && a.x == size) return 0;
    if (a.y == b.y && a.y == size) return 1;
    if (a.x == b.x && a.x == 0) return 2;
    if (a.y == b.y && a.y == 0) return 3;
    return 4;
}

Built BuildFloorParts(const TestFloor &fl, i32 cellSize) {
    const u32 n = u32(fl.triangles.size()) * 3;
    // Half-edge h starts at corner h % 3 of triangle h / 3: number 5 leaves corner 2 of triangle
    // 1.
    auto start = [&](u32 h) { return fl.triangles[h / 3][h % 3]; };
    auto end = [&](u32 h) { return start(NavHalfEdgeNext(h)); };
    auto tagOf = [&](u32 h) { return fl.triangleNavTags.empty() ? u16(0) : fl.triangleNavTags[h / 3]; };

    // Keyed by directed vertex indices, so a neighbour is found by swapping the ends. Two vertices
    // at one position but with different indices never pair, and a repeated directed edge keeps
    // the last half-edge.
    std::map<std::pair<u32, u32>, u32> byEdge;
    for (u32 h = 0; h < n; ++h)
        byEdge[{start(h), end(h)}] = h;

    // Kinds first: pairs, then borders; 0 to 4 are links, 5 obstacles.
    std::vector<u32> type(n), index(n, NavHalfEdgeWord::InvalidIndex);
    for (u32 h = 0; h < n; ++h) {
        const std::pair<u32, u32> e{start(h), end(h)};
        const auto pair = byEdge.find({e.second, e.first});
        // Tested first so that a mark wins over an existing pair. It covers one direction only;
        // the opposite half-edge is still paired with this one unless it is marked too.
        if (fl.obstacleEdges.count(e)) {
            type[h] = NavHalfEdgeType_Obstacle;
        } else if (pair != byEdge.end()) {
            // A change of NavTag alters only the type; the half-edge still names its partner.
            type[h] =
                tagOf(h) == tagOf(pair->second) ? NavHalfEdgeType_Paired : NavHalfEdgeType_NavTagBoundary;
            index[h] = pair->second;
        } else {
            const u32 side = SideOf(fl.vertices[e.first], fl.vertices[e.second], cellSize);
            // A cell side takes precedence over a floor boundary mark.
            type[h] = side < 4 ? side : fl.floorBoundaryEdges.count(e) ? 4u : u32(NavHalfEdgeType_Obstacle);
        }
    }
    // An obstacle names the border half-edge that starts where it ends.
    for (u32 h = 0; h < n; ++h) {
        // Runs after every type is settled, since it looks at other half-edges' types. In an inner
        // square with triangles (0, 1, 2) and (0, 2, 3), half-edge 1 ends at vertex 2; half-edge 2
        // starts there but is paired, so 4 is named. With no match the index stays invalid.
        if (type[h] != NavHalfEdgeType_Obstacle) continue;
        for (u32 k = 0; k < n; ++k)
            if (type[k] <= NavHalfEdgeType_Obstacle && start(k) == end(h)) {
                index[h] = k;
                break;
            }
    }
    // Links and boundary record edges: East, North, West, South, floor boundaries, each in
    // half-edge order; record vertices numbered by first use.
    Built out;
    std::vector<u16> linkHalfEdges, linkEdges, groupFirstOfEdge, groupCountOfEdge;
    std::map<u32, u32> recordVertexOf;
    // Returns a number local to the records, not the floor's vertex index. A vertex shared by
    // several boundary edges is stored once.
    auto recordVertex = [&](u32 v) {
        auto [it, added] = recordVertexOf.emplace(v, u32(out.recordVertices.size()));
        if (added) {
            out.recordVertices.push_back({fl.vertices[v].x, fl.vertices[v].y});
            out.recordAltitudes.push_back(fl.vertices[v].altitude);
        }
        return it->second;
    };
    for (u32 group = 0; group < 5; ++group) {
        // Each group is one contiguous run, and an empty one still gets a start. Two East links
        // and one West link give firsts 0, 2, 2, 3, 3 and counts 2, 0, 1, 0, 0.
        out.groupFirst[group] = u16(linkHalfEdges.size());
        for (u32 h = 0; h < n; ++h) {
            if (type[h] != group) continue;
            const u32 link = u32(linkHalfEdges.size());
            index[h] = link;
            linkHalfEdges.push_back(u16(h));
            // Link, edge and record share one number here, so each edge's group is a single link
            // starting at itself.
            linkEdges.push_back(u16(link));
            groupFirstOfEdge.push_back(u16(link));
            groupCountOfEdge.push_back(1);
            const u32 s = recordVertex(start(h));
            const u32 t = recordVertex(end(h));
            // Start in the low 12 bits, end from bit 12, group from bit 29: start 3, end 4, group
            // 1 give 536887299. A start of 4096 or more would spill into the end.
            out.recordEdges.push_back(s | (t << 12) | (group << 29));
        }
        out.groupCount[group] = u16(linkHalfEdges.size() - out.groupFirst[group]);
    }

    Writer w;
    w.Reserve(sizeof(NavFloorBlob));
    // Copied in first so that members not written below keep their default values.
    NavFloorBlob root;
    std::memcpy(&w.bytes[0], &root, sizeof(root));
    std::vector<u16> tags(fl.triangles.size(), 0);
    if (!fl.triangleNavTags.empty()) tags = fl.triangleNavTags;
    w.Array(0, tags);
    // NavTag records, then their values.
    const u32 records = w.Reserve(u32(fl.navTags.size()) * 12);
    // The 12-byte records are reserved together before any values, because Array appends and would
    // otherwise split them.
    w.Link(8, u32(fl.navTags.size()), records);
    for (u32 t = 0; t < fl.navTags.size(); ++t)
        w.Array(records + 12 * t, fl.navTags[t]);
    std::vector<u32> words(n);
    for (u32 h = 0; h < n; ++h)
        words[h] = NavHalfEdgeWord::Make(NavHalfEdgeType(type[h]), start(h), index[h]);
    w.Array(16, words);
    std::vector<NavVertex> pixels;
    std::vector<float> altitudes;
    u8 box[4] = {255, 255, 1, 1};
    float low = 0.0f, high = 0.0f;
    for (const auto &v : fl.vertices) {
        pixels.push_back({v.x, v.y});
        altitudes.push_back(v.altitude);
        // The first vertex replaces the starting values; otherwise a floor between altitudes 5 and
        // 6 would get a low of 0. A floor without vertices keeps them.
        if (pixels.size() == 1) {
            box[0] = box[2] = v.x;
            box[1] = box[3] = v.y;
            low = high = v.altitude;
        }
        box[0] = std::min(box[0], v.x), box[1] = std::min(box[1], v.y);
        box[2] = std::max(box[2], v.x), box[3] = std::max(box[3], v.y);
        low = std::min(low, v.altitude), high = std::max(high, v.altitude);
    }
    w.Array(24, pixels);
    w.Array(32, altitudes);
    w.Put(40, low);
    w.Put(44, high);
    std::memcpy(&w.bytes[48], box, 4);
    w.Array(52, linkEdges);
    w.Array(60, linkHalfEdges);
    w.Array(68, groupFirstOfEdge);
    w.Array(76, groupCountOfEdge);
    out.floor = w.Finish();
    return out;
}

BlobImage ToImage(const std::vector<u8> &bytes) {
    BlobImage image;
    image.size = u32(bytes.size());
    // Storage is rounded up to whole 8-byte words while size keeps the true length: 12 bytes take
    // two words.
    image.storage.assign((bytes.size() + 7) / 8, 0);
    std::memcpy(image.data(), bytes.data(), bytes.size());
    return image;
}

std::vector<u8> BuildCell(const TestCell &cell, i32 cellSize) {
    std::vector<Built> floors;
    for (const auto &f : cell.floors)
        floors.push_back(BuildFloorParts(f, cellSize));
    Writer w;
    w.Reserve(sizeof(NavCellBlob));
    w.Put(0, cell.x);
    w.Put(4, cell.y);
    // Each 44-byte record holds five u16 firsts, five u16 counts from byte 10, and three 8-byte
    // array headers at 20, 28 and 36.
    const u32 records = w.Reserve(u32(floors.size()) * 44);
    w.Link(8, u32(floors.size()), floors.empty() ? 0 : records);
    for (u32 f = 0; f < floors.size(); ++f) {
        const u32 r = records + 44 * f;
        for (u32 g = 0; g < 5; ++g) {
            w.Put(r + 2 * g, floors[f].groupFirst[g]);
            w.Put(r + 10 + 2 * g, floors[f].groupCount[g]);
        }
        w.Array(r + 20, floors[f].recordEdges);
        w.Array(r + 28, floors[f].recordVertices);
        w.Array(r + 36, floors[f].recordAltitudes);
    }
    // Floor blobs follow in the same order as the records, so one index serves both.
    const u32 refs = w.Reserve(u32(floors.size()) * 8);
    w.Link(16, u32(floors.size()), floors.empty() ? 0 : refs);
    for (u32 f = 0; f < floors.size(); ++f)
        w.Nested(refs + 8 * f, floors[f].floor);
    return w.Finish();
}

} // namespace

TestMesh::TestMesh() {
    parameters.m_entityRadius = 0.4f;
    parameters.m_entityHeight = 1.8f;
    parameters.m_stepMax = 0.5f;
    parameters.m_slopeMax = 50.0f;
    parameters.m_altitudeTolerance = 0.5f;
    parameters.m_integerPrecision = 0.01f;
    parameters.m_cellSizeInPixel = 32;
}

// Does not look for an existing cell at this position. The reference is valid until another cell
// is added.
TestCell &TestMesh::AddCell(i32 x, i32 y) {
    cells.push_back(TestCell{x, y, {}});
    return cells.back();
}

// Uses the first cell at the position, or makes one. Adding another floor to the same cell may
// invalidate the reference.
TestFloor &TestMesh::AddFloor(i32 cellX, i32 cellY) {
    for (auto &c : cells)
        if (c.x == cellX && c.y == cellY) return c.floors.emplace_back();
    return AddCell(cellX, cellY).floors.emplace_back();
}

BlobImage TestMesh::BuildFloor(const TestFloor &floor, i32 cellSizeInPixel) {
    // The boundary records are dropped, as they belong to the cell.
    return ToImage(BuildFloorParts(floor, cellSizeInPixel).floor);
}

BlobImage TestMesh::Build() const {
    Writer w;
    w.Reserve(sizeof(NavMeshElementBlob));
    Box2i box;
    for (const auto &c : cells)
        box.ExpandByPos(c.x, c.y);
    w.Put(0, box);
    w.Put(36, parameters);
    const u32 refs = w.Reserve(u32(cells.size()) * 8);
    w.Link(68, u32(cells.size()), cells.empty() ? 0 : refs);
    for (u32 c = 0; c < cells.size(); ++c)
        w.Nested(refs + 8 * c, BuildCell(cells[c], parameters.m_cellSizeInPixel));
    return ToImage(w.Finish());
}

std::vector<u8> TestMesh::BuildAggregateImage(bool foreignOrder) const {
    return AggregateImageOf(Build(), foreignOrder);
}

std::vector<u8> AggregateImageOf(const BlobImage &element, bool foreignOrder) {
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<NavMeshElementBlob>());
    std::memcpy(handler->AllocateBlob(element.size, sizeof(NavMeshElementBlob)), element.data(),
                element.size);
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    aggregate->AddBlobHandler(handler.Get());
    std::vector<u8> image(aggregate->GetSerializedSize());
    // A failed save is reported as an empty image.
    if (!aggregate->SaveToMemory(image.data(), foreignOrder ? 1 : 0)) image.clear();
    return image;
}

NavCellBlob &BlobImage::Cell(u32 c) {
    return *const_cast<NavCellBlob *>(Element().GetCell(c));
}

NavFloorBlob &BlobImage::Floor(u32 c, u32 f) {
    return *const_cast<NavFloorBlob *>(Cell(c).GetFloor(f));
}

void ApplyBreak(BlobImage &image, Break what) {
    // Needs an element image whose first cell has a floor with triangles, not the output of
    // BuildFloor.
    NavFloorBlob &floor = image.Floor(0, 0);
    u32 *words = floor.m_halfEdges.GetValues();
    switch (what) {
    case Break::BadOffset:
        // Adding the whole image size puts the array past the end wherever it began.
        floor.m_halfEdges.m_offset += i32(image.size);
        break;
    case Break::IndexOutOfRange:
        // Valid start vertices run from 0 to the count minus one, so the count itself is the first
        // bad value.
        words[0] = NavHalfEdgeWord::Make(NavHalfEdgeWord::GetType(words[0]), floor.GetVertexCount(),
                                         NavHalfEdgeWord::GetIndex(words[0]));
        break;
    case Break::ClockwiseTriangle: { // swap the start vertices of half-edges 1 and 2
        const u32 v1 = NavHalfEdgeWord::GetStartVertex(words[1]);
        const u32 v2 = NavHalfEdgeWord::GetStartVertex(words[2]);
        words[1] = NavHalfEdgeWord::Make(NavHalfEdgeWord::GetType(words[1]), v2,
                                         NavHalfEdgeWord::GetIndex(words[1]));
        words[2] = NavHalfEdgeWord::Make(NavHalfEdgeWord::GetType(words[2]), v1,
                                         NavHalfEdgeWord::GetIndex(words[2]));
        break;
    }
    // Changes the first paired half-edge only. A mesh without shared edges is left as it was, so
    // use at least a square.
    case Break::UnpairedEdge:
        for (u32 h = 0; h < floor.GetHalfEdgeCount(); ++h) {
            if (NavHalfEdgeWord::GetType(words[h]) != NavHalfEdgeType_Paired) continue;
            // Point it at its own triangle's next half-edge, which does not lead back.
            words[h] = NavHalfEdgeWord::Make(NavHalfEdgeType_Paired,
                                             NavHalfEdgeWord::GetStartVertex(words[h]), NavHalfEdgeNext(h));
            break;
        }
        break;
    }
}

Ostra::NavFloor *CreateRuntimeFloor(const BlobImage &floorBlob, Ostra::Database &database,
                                    Ostra::CellPos cell) {
    // The bytes are read in place as a floor root, so the image must come from BuildFloor, not
    // Build.
    const auto *blob = reinterpret_cast<const Ostra::NavFloorBlob *>(floorBlob.data());
    // Metrics already in the database are kept, so floors created in it later share the first
    // one's.
    if (!database.HasMetrics()) database.m_genMetrics.SetFromNavMeshGenParameters(TestMesh().parameters);
    Ostra::NavFloorConfig config;
    config.m_navFloorBlob = blob;
    config.m_database = &database;
    config.m_cellPos = cell;
    return Ostra::NavFloor::Create(config);
}

} // namespace navtest
