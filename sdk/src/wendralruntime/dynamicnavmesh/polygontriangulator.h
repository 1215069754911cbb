#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"

namespace Ostra {

class DynamicTriangulation;
struct PolygonBuilderPolygon;

// A polygon with holes ready for ear clipping: unique positions, and per contour its vertex
// indices in ring order with one word per edge (word i for the edge from vertex i to vertex i + 1).
struct TriangulatorInputPolygon {
    struct Contour {
        Array<u32> m_indices;
        Array<u64> m_userWords;
    };
    Array<CoordPos> m_vertices;
    Contour m_exterior;
    Array<Contour> m_holes;
};

// Cuts a counter-clockwise polygon with clockwise holes into triangles of a DynamicTriangulation.
// The holes are bridged into one ring of nodes, which is clipped ear by ear; the clipping can stop
// on a work budget and go on at the next call. Every contour edge's word ends on the half-edge
// lying on that edge.
class PolygonTriangulator {
public:
    static constexpr u16 NoNode = 0xFFFF;

    struct RingNode {
        u16 m_vertex = NoNode;
        u16 m_reflex = 3; // 0 strictly convex, 1 not; 3 unused
        u16 m_next = NoNode;
        u16 m_previous = NoNode;
        u16 m_sameVertex = NoNode; // circular list of the nodes standing on one vertex
        u64 m_userWord = 0;        // of the edge leaving this node
    };

    PolygonTriangulator(const TriangulatorInputPolygon *input, DynamicTriangulation *triangulation)
        : m_input(input), m_triangulation(triangulation) {}

    // Fills the triangulation's vertices and builds the bridged ring. 0 when a position repeats or
    // lies outside 0..255, the ring would pass 65535 nodes, or a hole cannot be bridged.
    int Initialize();
    // Clips ears until three nodes remain (the last triangle is added) or the work passes the
    // budget: 1 with paused 1 or 0; 0 when no ear is found or a triangle is refused.
    int Triangulate(u32 &paused, u16 &remaining, u16 &startNode, u32 budget);
    int InitializeAndTriangulate();
    // The input, at information level.
    void DumpPolygon() const;

    // The nodes in the ring: two per hole more than the contours' points, less where a hole
    // touches the ring at its rightmost vertex and joins it without a bridge.
    u16 GetRingSize() const { return m_ringLength; }
    const RingNode &GetNode(u16 n) const { return m_nodes[n]; }

private:
    const CoordPos &Pos(u16 node) const;
    void ComputeReflex(u16 node);
    void LinkSameVertex(u16 node);
    // Rings one contour into nodes [first, first + count).
    void RingContour(const TriangulatorInputPolygon::Contour &contour, u16 first);
    bool BridgeHole(u16 holeNode, u16 &freeNode);
    bool CastRayFromHole(u16 holeNode, u16 &candidate, i64 &hitNum, i64 &hitDen, bool &edgeHit) const;
    u16 NearestInHitTriangle(u16 holeNode, u16 candidate, i64 ix, i64 den) const;
    void JoinTouchingRings(u16 candidate, u16 holeNode);
    void SpliceBridge(u16 chosen, u16 hole, u16 &freeNode);
    // The node of the vertex whose interior angle holds p; NoNode when none does.
    u16 FindNodeSeeing(u16 node, const CoordPos &p) const;
    // 0 when no ear is found; otherwise the number of nodes that left the ring.
    u32 ClipEar(u16 &startNode, u32 &work);
    void MoveWord(u64 &word, u32 halfEdge);

    const TriangulatorInputPolygon *m_input;
    DynamicTriangulation *m_triangulation;
    Array<RingNode> m_nodes;
    Array<u16> m_vertexNode; // per vertex, the first node standing on it
    u16 m_ringLength = 0;
};

namespace DynamicNavMeshQueryUtils {
// The polygon's contours as triangulator input: equal positions become one vertex (numbered in
// x, then y order), each edge's word is the address of the classified edge it came from. False
// when a buffer cannot be had.
bool BuildTriangulatorInput(const PolygonBuilderPolygon &polygon, TriangulatorInputPolygon &output);
} // namespace DynamicNavMeshQueryUtils

} // namespace Ostra
