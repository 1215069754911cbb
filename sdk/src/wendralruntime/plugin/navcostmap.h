#pragma once

#include "wendralruntime/navmesh/itrianglecostmap.h"
#include "wendralruntime/plugin/navcostmapvolume.h"

namespace wendral_plugin {

// A covered triangle as scripts see it: three vertices lifted 0.5 above the mesh, then its value.
struct NavCostMapDebugTriangle {
    float m_vertices[9];
    float m_value;
};

// Cost volumes gathered under one NavTag layer. A triangle covered by a volume gets the layer index
// plus 2 (the traverse logic reads values above 1 as a layer), any other 1.
class NavCostMap : public Ostra::ITriangleCostMap {
public:
    static constexpr Ostra::u32 DebugTriangleStatId = 2;

    NavCostMap() = default;

    void recompute() override;
    float get_triangle_cost(const Ostra::NavTriangleRawPtr &triangle);

    Ostra::Box3f m_boundingBox;
    Ostra::Array<NavCostMapVolume *> m_volumes; // entries may be null
    Ostra::u32 m_navTagLayerIndex = 0;          // below 16
    Ostra::Array<NavCostMapDebugTriangle, DebugTriangleStatId> m_debugTriangles;

private:
    void ComputeValuesOverBox(const Ostra::Box3f &box);
};

} // namespace wendral_plugin
