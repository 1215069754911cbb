#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class File;

// Triangles as three vertex indices each; the index data follows the header, then the vertices.
struct IndexedMeshBlob {
    BlobArray<Vec3f> m_vertices;
    BlobArray<u32> m_indices;

    // OBJ text: the vertex lines, their count, the face lines (1-based), their count. False at the
    // first short write.
    static bool WriteObj(const IndexedMeshBlob &blob, File *file);
};
static_assert(sizeof(IndexedMeshBlob) == 16);

// A triangle soup whose equal vertices are merged once, when the blob is built.
class IndexedMesh final : public BlobBuilder<IndexedMeshBlob> {
public:
    void AddTriangle(const Vec3f &a, const Vec3f &b, const Vec3f &c);
    void MergeVertices();
    // Refuses (and stays empty) a blob whose arrays leave its bytes or whose indices are not
    // triangles of its vertices.
    bool InitFromBlob(const IndexedMeshBlob *blob, u32 deepSize);
    void Clear();
    void DoBuild() override;

    u32 GetVertexCount() const { return u32(m_vertices.GetSize()); }
    u32 GetTriangleCount() const { return u32(m_indices.GetSize() / 3); }
    bool IsWelded() const { return m_isWelded != 0; }

    Array<u32> m_indices;
    Array<Vec3f> m_vertices;
    u32 m_isWelded = 0;
};

} // namespace Ostra
