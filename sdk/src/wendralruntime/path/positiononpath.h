#pragma once

#include "wendralruntime/path/path.h"

namespace Ostra {

enum OnPathStatus : i32 {
    OnPathStatus_Undefined = 0,
    OnPathStatus_OnPathNode = 1,
    OnPathStatus_OnPathEdge = 2,
};

// One point of a path: a node, or a point of an edge strictly after its start node. It keeps its
// path alive, knows the distance left to the path's end, and moves along the path by nodes or by
// distances. Comparisons order two positions of one path.
class PositionOnPath {
public:
    static constexpr u32 NoIndex = 0xFFFFFFFFu;

    PositionOnPath() = default;

    // Position (0, 0, 0), no path, undefined, remaining distance -1.
    void Clear();
    // On node i; an index beyond the last node logs and clears.
    void InitOnPathNode(Path *path, u32 nodeIndex);
    void InitOnPathEdge(Path *path, const Vec3f &point, u32 edgeIndex);

    OnPathStatus GetOnPathStatus() const { return m_status; }
    Path *GetPath() const { return m_path.Get(); }
    const Vec3f &GetPosition() const { return m_position; }
    u32 GetIndex() const { return m_index; }
    float GetRemainingDistanceToEndOfPath() const { return m_remainingDistance; }
    bool IsOnLastNode() const;
    bool IsOnFirstNode() const { return m_status == OnPathStatus_OnPathNode && m_index == 0; }

    u32 GetEdgeIndexToMoveOn() const;
    u32 GetEdgeIndexToMoveBackward() const;
    PathEdgeType GetEdgeTypeToMoveOn() const;
    PathEdgeType GetEdgeTypeToMoveBackward() const;

    // Order on one path; on a navmesh edge the distances from its start compare in 2D.
    bool IsBeforeOrAt(const PositionOnPath &other) const;
    bool IsStrictlyBefore(const PositionOnPath &other) const;
    bool operator==(const PositionOnPath &other) const;

    // The sum of the edge lengths between two nodes; indices beyond the last node log and are held
    // at it.
    float ComputeDistanceBetweenNodes(u32 a, u32 b) const;
    float ComputeRemainingDistanceFromNode(u32 nodeIndex) const;
    float ComputeRemainingDistanceFromEdge(u32 edgeIndex, const Vec3f &point) const;
    // Along the path; FLT_MAX for positions of two paths.
    float GetDistanceToPosition(const PositionOnPath &other) const;

    void MoveForwardToNextPathNode();
    void MoveBackwardToPrevPathNode();
    void MoveForwardToNextPathEdge();
    void MoveBackwardToPrevPathEdge();
    // One bounded step: to the next (previous) node, or by d along the edge. Returns the step.
    float MoveForwardToNextPathNodeOrByDistance(float d);
    float MoveBackwardToPrevPathNodeOrByDistance(float d);
    // By a distance across nodes, stopping at the path's ends.
    void MoveForwardOnPath(float d);
    void MoveBackwardOnPath(float d);
    // Onto the point of the current edge (the last edge from the last node) nearest to a point,
    // held at its end nodes; a zero-length edge gives its start node.
    void SetToProjectionOnCurrentEdge(const Vec3f &point);
    // The nearest position at or after this one (up to the bound when given); the squared distance,
    // or -1 when the bound is on another path or before this position.
    float MoveToNearestPositionForward(const Vec3f &point, const PositionOnPath *upperBound = nullptr);

private:
    bool CheckDefined() const;
    // The bounded step of either direction: to the next node that way, or by d towards it.
    float StepTowardsNode(float d, bool forward);
    // By a distance across nodes, either way, stopping at that end of the path.
    void MoveOnPath(float d, bool forward);

    Ptr<Path> m_path;
    Vec3f m_position;
    OnPathStatus m_status = OnPathStatus_Undefined;
    u32 m_index = NoIndex;
    float m_remainingDistance = -1.0f;
    bool m_maintainRemainingDistance = true;
};

} // namespace Ostra
