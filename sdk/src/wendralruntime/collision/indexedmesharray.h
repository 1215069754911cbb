#pragma once

#include "wendralruntime/collision/indexedmesh.h"

namespace Ostra {

// A sector's collision meshes in one blob: one 16-byte record per mesh, each laid out as an
// IndexedMeshBlob (its vertices, then its triangle indices).
struct IndexedMeshArrayBlob {
    BlobArray<IndexedMeshBlob> m_meshes;
};
static_assert(sizeof(IndexedMeshArrayBlob) == 8);

// Writes the meshes in the order given; each is welded as it is written.
class IndexedMeshArrayBlobBuilder final : public BlobBuilder<IndexedMeshArrayBlob> {
public:
    IndexedMeshArrayBlobBuilder(IndexedMesh *const *meshes, u32 count) : m_meshes(meshes), m_count(count) {}
    void DoBuild() override;

private:
    IndexedMesh *const *m_meshes;
    u32 m_count;
};

} // namespace Ostra
