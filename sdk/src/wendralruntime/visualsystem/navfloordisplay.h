#pragma once

#include "wendralruntime/visualsystem/visualgeometrybuilder.h"

namespace Ostra {

// A floor as the display reads it. Vertex coordinates are 8-bit steps of 128 integer units inside
// the cell; edge i of a triangle runs from its vertex i to vertex i + 1, and the edge word's top
// three bits are the edge type.
struct NavFloorDisplayData {
    const u8 *vertexCoords = nullptr; // x, y per vertex
    const float *altitudes = nullptr;
    u32 vertexCount = 0;
    const u16 *triangleVertices = nullptr; // three per triangle
    const u32 *edgeWords = nullptr;        // three per triangle
    const u16 *triangleTags = nullptr;     // navigation tag index per triangle
    const VisualColor *tagColors = nullptr;
    u32 triangleCount = 0;
    const u16 *floorLinks = nullptr; // two vertex indices per link; null when absent
    u32 floorLinkCount = 0;
};

enum NavEdgeType : u32 {
    NavEdgeType_Type0 = 0,
    NavEdgeType_Type1 = 1,
    NavEdgeType_Paired = 4, // shared with another triangle
    NavEdgeType_Type6 = 6,
};

inline u32 GetNavEdgeType(u32 edgeWord) {
    return edgeWord >> 29;
}

// Draws a floor's triangles, with their edges above detail 0 and its floor links at detail 2.
class NavFloorDisplay : public IVisualGeometryBuilder {
public:
    const NavFloorDisplayData *m_floor = nullptr;
    float m_integerFactor = 1.0f;
    i32 m_cellSize = 0;
    i32 m_cellPos[2] = {0, 0};

    Vec3f GetVertexPos(u32 vertex) const;

protected:
    void DoBuild() override;

private:
    void Line(const Vec3f &a, const Vec3f &b, const VisualColor &color, float width);
};

} // namespace Ostra
