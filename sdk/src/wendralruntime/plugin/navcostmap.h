#pragma once

#include "wendralruntime/navmesh/itrianglecostmap.h"
#include "wendralruntime/plugin/navcostmapvolume.h"

namespace wendral_plugin {

struct NavWorld;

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
    NavCostMap(NavWorld *world, Ostra::u32 tagIndex) : m_world(world), m_navTagLayerIndex(tagIndex) {}

    void recompute() override;
    float get_triangle_cost(const Ostra::NavTriangleRawPtr &triangle);
    // Into the slot freed last, if any, else appended; the map keeps a reference.
    void add_volume(NavCostMapVolume *volume);
    // Its slot becomes null and free; a volume not in the map changes nothing.
    void remove_volume(NavCostMapVolume *volume);

    NavWorld *m_world = nullptr; // the plug-in world it was made for; not owned
    Ostra::Box3f m_boundingBox;
    Ostra::Array<Ostra::Ptr<NavCostMapVolume>> m_volumes; // entries may be null
    Ostra::Array<Ostra::u32> m_freeSlots;                 // reused last in, first out
    Ostra::u32 m_navTagLayerIndex = 0;                    // below 16
    Ostra::Array<NavCostMapDebugTriangle, DebugTriangleStatId> m_debugTriangles;

private:
    void ComputeValuesOverBox(const Ostra::Box3f &box);
};

} // namespace wendral_plugin
