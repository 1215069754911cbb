#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/collision/heightfieldblob.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class DisplayListManager;
class File;
class IndexedMesh;

// Collision tests against one height field: the grid is cut into square tiles of two triangles
// each. Every derived value comes from the blob when it is set; a field that is not valid holds
// no blob and lets every segment pass.
class HeightField : public RefCountImpl {
public:
    HeightField() = default;
    HeightField(const HeightField &) = delete;
    HeightField &operator=(const HeightField &) = delete;

    void Clear();
    bool InitFromParameters(u32 vertexCountX, u32 vertexCountY, float tileSize, float originX, float originY);
    // The blob must stay alive while set; its arrays are checked against its bytes first.
    bool SetBlob(const HeightFieldBlob *blob, u32 deepSize);
    bool SetBlobHandler(BlobHandler *handler);
    bool IsValid() const { return m_blob != nullptr; }

    // 1 when the segment from a to b passes above the field, 0 when it hits it (or an end is not
    // finite).
    u32 IsSegmentFree(const Vec3f &a, const Vec3f &b) const;
    // Two triangles per tile, columns outer; neighbouring triangles share no vertex.
    bool BuildTriangleMesh(IndexedMesh &mesh) const;
    // The merged triangle mesh as OBJ text.
    bool WriteObj(File *file) const;
    // Both triangles of every tile, rows outer, in the list "HeightFieldDisplayList".
    void SendVisualDebug(DisplayListManager *manager) const;

    const HeightFieldBlob *GetBlob() const { return m_blob; }
    float GetOriginX() const { return m_blob ? m_blob->m_originX : 0.0f; }
    float GetOriginY() const { return m_blob ? m_blob->m_originY : 0.0f; }
    float GetTileSize() const { return m_blob ? m_blob->m_tileSize : 0.0f; }
    const Box2i &GetTileBox() const { return m_tileBox; }
    const Box2i &GetVertexBox() const { return m_vertexBox; }
    u32 GetTileCountX() const { return m_tileCountX; }
    u32 GetTileCountY() const { return m_tileCountY; }
    const float *GetAltitudes() const { return m_altitudes; }
    u32 GetRowStride() const { return m_rowLength; }
    float GetAltitude(u32 x, u32 y) const { return m_altitudes[y * m_rowLength + x]; }
    Vec3f GetVertex(u32 x, u32 y) const;

private:
    // The tile under the point, when inside the tile box (integer part of the tile coordinates).
    bool TileOfPoint(float x, float y, i32 &tx, i32 &ty) const;
    bool EntryTile(const Vec3f &a, const Vec3f &b, i32 &tx, i32 &ty, i32 &side) const;
    bool TileHit(i32 tx, i32 ty, const Vec3f &a, const Vec3f &b) const;
    i32 ExitSide(i32 tx, i32 ty, const Vec3f &a, const Vec3f &b, i32 entrySide) const;

    Ptr<BlobHandler> m_handler;
    const HeightFieldBlob *m_blob = nullptr;
    float m_invTileSize = 0.0f;
    Box2i m_tileBox;
    u32 m_tileCountX = 0;
    u32 m_tileCountY = 0;
    Box2i m_vertexBox;
    u32 m_rowLength = 0;
    u32 m_rowCount = 0;
    const float *m_altitudes = nullptr;
    Vec2f m_corners[4]; // (max, min), (max, max), (min, max), (min, min): sides +x, +y, -x, -y
};

} // namespace Ostra
