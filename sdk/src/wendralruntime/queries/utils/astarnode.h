#pragma once

#include "wendralruntime/math/vec2f.h"

#include <cfloat>

namespace Ostra {

using AstarNodeIndex = u32;
constexpr AstarNodeIndex AstarNodeIndex_Invalid = 0xFFFFFFFF;
constexpr AstarNodeIndex AstarNodeIndex_StartNode = 0;
constexpr AstarNodeIndex AstarNodeIndex_DestNode = 1;

// What a node lies on, and so which side array its element index reads.
enum AstarNodeType : u32 {
    AstarNodeType_OnNavHalfEdge = 0,       // half-edges
    AstarNodeType_OnNavGraphVertex = 1,    // graph vertices
    AstarNodeType_OnAbstractGraphNode = 2, // abstract graph nodes
    AstarNodeType_InTriangle = 3,          // half-edges: the triangle's floor and first half-edge
    AstarNodeType_OnNavGraphEdge = 4,      // graph vertices: the graph and the edge's end vertex
};

// One node of an A* search. The open list orders nodes by cost + estimated cost.
struct AStarNode {
    static constexpr u16 HeapIndex_NeverOpened = 0xFFFF;
    static constexpr u16 HeapIndex_Closed = 0xFFFE;

    Vec3f m_position{0.0f, 0.0f, 0.0f};
    float m_cost = FLT_MAX;
    float m_estimatedCost = 0.0f;
    float m_costMultiplier = 1.0f;
    u32 m_typeAndIndex = 0; // type in bits 29-31, side array index in bits 0-28
    AstarNodeIndex m_parent = AstarNodeIndex_Invalid;
    u16 m_heapIndex = HeapIndex_NeverOpened;
    u16 m_reserved = 0;

    AStarNode() = default;
    AStarNode(const Vec3f &position, AstarNodeType type, u32 elementIndex, AstarNodeIndex parent)
        : m_position(position), m_typeAndIndex(MakeTypeAndIndex(type, elementIndex)), m_parent(parent) {}

    static constexpr u32 MakeTypeAndIndex(AstarNodeType type, u32 index) {
        return (u32(type) << 29) | (index & 0x1FFFFFFF);
    }
    AstarNodeType GetType() const { return AstarNodeType(m_typeAndIndex >> 29); }
    u32 GetElementIndex() const { return m_typeAndIndex & 0x1FFFFFFF; }
    float GetKey() const { return m_cost + m_estimatedCost; }
};
static_assert(sizeof(AStarNode) == 36);

} // namespace Ostra
