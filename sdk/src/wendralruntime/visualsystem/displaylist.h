#pragma once

#include "wendralruntime/base/visualcolor.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class DisplayListScope;

// The kinds of shape a display list holds; each stores its float parameters in a fixed count.
enum DisplayShapeType : u32 {
    DisplayShape_Line = 0,
    DisplayShape_Triangle,
    DisplayShape_Cylinder,
    DisplayShape_SegmentBox,
    DisplayShape_Quad,
    DisplayShape_FlatSegment,
    DisplayShape_Point,
    DisplayShape_Pyramid,
    DisplayShape_SegmentTube,
    DisplayShape_Arrow,
    DisplayShape_BezierArrow,
    DisplayShape_CrossedTriangles,
    DisplayShape_TriangularPyramid,
    DisplayShape_DoublePyramid,
    DisplayShape_CrossedSegments,
    DisplayShape_Column,
    DisplayShape_OrientedBox,
    DisplayShape_Flag,
    DisplayShape_Tetrahedron,
    DisplayShape_Circle,
    DisplayShape_CircleArc,
    DisplayShape_Ring,
    DisplayShape_Box,
    DisplayShape_Wall,
    DisplayShape_TriangularPrism,
    DisplayShape_Parabola,
    DisplayShape_Capsule,
    DisplayShape_Ladder,
    DisplayShape_VerticalOrientedBox,
    DisplayShape_Count
};

// The number of float parameters of each kind; 0 for an unknown kind.
u32 GetDisplayShapeParameterCount(u32 kind);

// Fill colour first, then line colour; the invisible colour (all zero) hides that part.
struct VisualShapeColor {
    VisualColor m_triangleColor;
    VisualColor m_lineColor;
};

struct DisplayListShape {
    u32 m_type = DisplayShape_Line;
    Array<float> m_params;
    VisualShapeColor m_color;
};

struct DisplayListText {
    Vec3f m_pos;
    Array<char> m_text; // with its terminating NUL
    VisualColor m_color;
};

// One pooled list: free while it has no scope, else owned by exactly one.
struct DisplayList {
    static constexpr u32 NameCapacity = 64;

    DisplayListScope *m_scope = nullptr;
    Array<DisplayListText> m_texts;
    Array<DisplayListShape> m_shapes;
    char m_name[NameCapacity] = {};
    char m_group[NameCapacity] = {};
    u32 m_worldElementId = 0xFFFFFFFFu;
    i32 m_listId = -1;
    u8 m_firstVisibilityFlag = 1;
    u8 m_secondVisibilityFlag = 1;
    u32 m_persistent = 0;

    // Back to a free list's defaults; the arrays keep no memory.
    void Reset();
};

} // namespace Ostra
