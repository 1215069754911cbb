#pragma once

#include "wendralruntime/channel/diagonalstrip.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"

namespace Ostra {

class Database;
class EdgeBorderCollector;
class Path;
class QueryDynamicOutput;
class WorkingMemory;
struct ChannelArrayComputerStats;
template <typename T> class Ptr;

// A gate across the path: left and right ends, and whether it is perpendicular to its edge.
struct DiagonalStripGate {
    Vec3f m_left;
    Vec3f m_right;
    bool m_perpendicular = true;
};

// One raw-path edge as the corridor walk cuts it into pieces.
struct DiagonalStripEdgeFrame {
    Vec3f m_start, m_end;            // trimmed by 0.001 at the run's ends
    Vec3f m_direction, m_leftNormal; // 2D units
    float m_length = 0.0f;           // 2D, never negative
    float m_halfWidth = 0.0f;
    Vec3f m_pieceStart; // where the next piece of the edge starts
    DiagonalStripGate m_previousGate;
    DiagonalStripGate m_newGate;

    // Projections relative to the start on the direction and on the left normal.
    float Along(const Vec3f &p) const;
    float Across(const Vec3f &p) const;
};

// Builds the diagonal strip of a run of raw-path edges a bounded step at a time: the corners of
// each edge from its border collectors, then the bubble radii, then the radii smoothed between
// neighbours on each side.
class DiagonalStripComputer {
public:
    enum State : u32 {
        State_Cleared = 0,
        State_Start = 1,
        State_Diagonals = 2,
        State_PrepareCorners = 3,
        State_MaxRadius = 4,
        State_NeighborForwardStart = 5,
        State_NeighborForward = 6,
        State_NeighborBackwardStart = 7,
        State_NeighborBackward = 8,
        State_DiagonalsFailed = 9,
        State_MaxRadiusFailed = 10,
        State_NeighborFailed = 11,
        State_Done = 12
    };
    static constexpr u32 MaxRadiusCornersPerStep = 20;
    static constexpr u32 NeighborCornersPerStep = 50;
    static constexpr float ExtremityTrim = 0.001f;

    // The navmesh work of one edge, which depends on the traverse logic: frame, walk, corners.
    class EdgeWork {
    public:
        virtual ~EdgeWork() = default;
        virtual bool ComputeDiagonalsOfEdge(DiagonalStripComputer &computer) = 0;
    };

    void Initialize(const Path *rawPath, u32 firstEdgeIdx, u32 lastEdgeIdx, DiagonalStrip *strip);
    // Back to a new computer's state, dropping the path and the strip.
    void Reset();
    bool IsFinal() const { return m_state > State_NeighborBackward; }
    // One bounded step; times go into the statistics record.
    void Advance(ChannelArrayComputerStats &stats, EdgeWork &work);

    // The frame of an edge and its new end gate; the previous gate comes from the edge before.
    void ComputeEdgeFrame(u32 edgeIdx);
    // The corners of the collector's two interval lists joined to the strip; 0 on failure.
    u32 ComputeDiagonals(const EdgeBorderCollector &collector);
    // The end corners after the last edge.
    void CloseStrip();
    u32 ComputeMaxRadius(u32 idx);
    u32 ComputeNeighborForward(u32 idx);
    u32 ComputeNeighborBackward(u32 idx);

    // The triangles a straight walk from start to end crosses (into `crossed`) and the one it
    // reaches; false when the walk does not succeed, the caller's values untouched then. Defined in
    // diagonalstripcomputerimpl.h for each traverse logic.
    template <typename TraverseLogic>
    static bool FindEdgeEndTriangle(WorkingMemory *workingMemory, Database *database, void *traverseLogicData,
                                    const Vec3f &start, const Vec3f &end, NavTrianglePtr &startTriangle,
                                    NavTrianglePtr &endTriangle, Ptr<QueryDynamicOutput> &crossed);

    float m_radius = 0.0f;
    float m_maxRadius = 0.0f;
    u32 m_state = State_Cleared;
    const Path *m_rawPath = nullptr;
    u32 m_firstEdgeIdx = 0xFFFFFFFF;
    u32 m_lastEdgeIdx = 0xFFFFFFFF;
    u32 m_currentEdgeIdx = 0xFFFFFFFF;
    u32 m_cornerCursor = 0;
    Vec3f m_lastLeftCorner;
    Vec3f m_lastRightCorner;
    DiagonalStripGate m_endGate; // of the edge before; the start gate of the next
    DiagonalStripEdgeFrame m_frame;
    NavTrianglePtr m_edgeTriangle; // where the walk of the current piece starts
    DiagonalStrip *m_strip = nullptr;

private:
    void StepMaxRadius();
    void StepNeighbors(bool forward);

    Vec3f m_previousDirection{1.0f, 0.0f, 0.0f}; // of the last edge with a length
};

} // namespace Ostra
