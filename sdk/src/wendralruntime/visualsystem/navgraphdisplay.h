#pragma once

#include "wendralruntime/visualsystem/visualgeometrybuilder.h"

namespace Ostra {

// A navigation graph as the display reads it: vertex positions and types, and per vertex the
// range [neighbourStart[v], neighbourStart[v + 1]) of its neighbours.
struct NavGraphDisplayData {
    const Vec3f *positions = nullptr;
    const u8 *vertexTypes = nullptr;
    u32 vertexCount = 0;
    const u32 *neighbourStart = nullptr;
    const u32 *neighbours = nullptr;
    bool unloaded = false;
};

// Vertices as points (tetrahedra at detail 2) and edges as boxes and arrows (flat shapes at detail
// 0); a two-way edge is drawn once, from its lower vertex.
class NavGraphDisplay : public IVisualGeometryBuilder {
public:
    const NavGraphDisplayData *m_graph = nullptr;
    float m_integerFactor = 1.0f;

protected:
    void DoBuild() override;

private:
    bool ListsNeighbour(u32 vertex, u32 neighbour) const;
    void PushEdgeShapes(const Vec3f &a, const Vec3f &b, float width, const VisualShapeColor &color,
                        bool twoWay);
};

} // namespace Ostra
