#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/navmesh/identifiers/ovguid.h"
#include "wendralruntime/strings/string.h"
#include "wendralruntime/world/initconfigs.h"

namespace Ostra {

class DynamicNavFloor;
struct NavCellBlob;
struct NavFloorBlob;

// Which triangles of one floor the filter keeps: one byte per triangle of its NavFloorBlob, 0
// dropped. (The runtime's floors carry no connected parts of their own, so the filter's choices of
// parts or NavTags come down to triangles.)
struct FloorKeepMask {
    const u8 *m_keep = nullptr;
    u32 m_triangleCount = 0;

    bool Keeps(u32 triangle) const { return triangle < m_triangleCount && m_keep[triangle] != 0; }
    bool KeepsAny() const {
        for (u32 t = 0; t < m_triangleCount; ++t)
            if (m_keep[t]) return true;
        return false;
    }
};

class Database;
class GeneratorPrivateWorld;
class GeneratorSystem;
class NavMeshElement;
struct Vec3f;

// What the post-generation passes work on: a generated element's NavMeshElementBlob, its cell
// blobs (one per cell of the element blob, in its order, replaced by the passes) and how many
// sectors it was generated for. The system, when given, tells the cells where several sectors'
// input meet.
struct GeneratorNavDataElementView {
    // A tag volume of the input of one of the element's sectors.
    struct TagVolume {
        TagVolumeInitConfig m_config;
        String m_sectorName;
    };

    Ptr<BlobHandler> m_navMeshElement;
    Array<Ptr<BlobHandler>> m_cells;
    u32 m_sectorCount = 1;
    // An element of several sectors: their GUIDs, and the NavMeshElementBlobs of the run's elements
    // for every smaller combination of them, which its mesh continues into.
    Array<OvGuid> m_guids;
    Array<Ptr<BlobHandler>> m_subCombinations;
    GeneratorSystem *m_system = nullptr;
    Array<TagVolume> m_tagVolumes;
};

// Removes the parts of a generated element that are not wanted: those no seed point reaches (an
// element of several sectors keeps too what continues into the mesh of a smaller combination of
// them, where another sector's seeds decide), or those smaller than a minimum surface. The element is loaded
// into a private world, its connected parts labelled across paired half-edges and the links between floors
// and cells, and every cell that loses triangles is rebuilt into the view.
class GeneratorNavDataFilter {
public:
    explicit GeneratorNavDataFilter(GeneratorNavDataElementView &element) : m_element(element) {}

    // False when the element cannot be loaded (the sector cannot be built).
    bool FilterWithSeedPoints(const Array<Vec3f> &seeds);
    // Does nothing for a minimum of 0 or below, or for an element of several sectors.
    bool FilterWithMinNavigableSurface(float minimum);

    // The kept triangles of a floor blob into an empty editable floor: kept vertices and NavTags in
    // their order, pairs between kept triangles, obstacles where a dropped triangle was, boundary
    // half-edges with the boundary-record edge they had. navTags receives the kept NavTags, which
    // the floor points at.
    static bool ExtractKeptTriangles(DynamicNavFloor &out, const NavFloorBlob &blob,
                                     const FloorKeepMask &mask, Array<DynamicNavTag> &navTags);
    // A new NavCellBlob of the floors that keep something, each reduced to its kept triangles and
    // keeping its boundary record and flag; a floor that keeps nothing disappears. masks: one per
    // floor of the previous blob. False when memory was refused.
    static bool RebuildNavCell(const NavCellBlob &previous, const FloorKeepMask *masks,
                               Ptr<BlobHandler> &result);

private:
    enum Mode { Mode_Seeds, Mode_Surface };
    bool Run(Mode mode, const Array<Vec3f> *seeds, float minimum);
    bool Filter(GeneratorPrivateWorld &world, Mode mode, const Array<Vec3f> *seeds, float minimum);

    GeneratorNavDataElementView &m_element;
};

} // namespace Ostra
