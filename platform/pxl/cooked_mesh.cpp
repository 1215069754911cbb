// The cooked mesh format (README.md): cooking writes it, the physics object reads it back with every
// count and index checked against the stream and the vertex count.
#include "pxl/pxl_internal.h"

#include <LinearMath/btConvexHullComputer.h>

#include <cstring>

namespace physx {
namespace {

using A = PxlMeshAccess;

bool write_all(PxOutputStream &out, const void *data, PxU32 size) {
    return out.write(data, size) == size;
}
bool write_u32(PxOutputStream &out, PxU32 v) {
    return write_all(out, &v, 4);
}
bool write_pad(PxOutputStream &out, PxU32 written) {
    static const PxU8 zeros[4] = {};
    PxU32 pad = (4 - (written & 3)) & 3;
    return pad == 0 || write_all(out, zeros, pad);
}

const PxU8 *element(const PxBoundedData &d, PxU32 i, PxU32 defaultStride) {
    return static_cast<const PxU8 *>(d.data) + size_t(i) * (d.stride ? d.stride : defaultStride);
}

PxVec3 point_at(const PxBoundedData &points, PxU32 i) {
    PxVec3 v;
    std::memcpy(&v, element(points, i, sizeof(PxVec3)), sizeof v);
    return v;
}

// Reads exactly `size` bytes or reports that the data ends early.
bool read_all(PxInputStream &in, void *dest, PxU32 size, const char *what) {
    PxU8 *d = static_cast<PxU8 *>(dest);
    PxU32 got = 0;
    while (got < size) {
        PxU32 n = in.read(d + got, size - got);
        if (n == 0) break;
        got += n;
    }
    if (got == size) return true;
    pxl_error(PxErrorCode::eINVALID_PARAMETER, "%s: the data ends early", what);
    return false;
}

// Reads `count` elements into a block that grows only as data actually arrives, so a
// made-up count cannot make a large allocation by itself.
void *read_array(PxInputStream &in, PxU32 count, PxU32 size, const char *what) {
    size_t total = size_t(count) * size;
    size_t capacity = total < 65536 ? total : 65536;
    PxU8 *block = static_cast<PxU8 *>(pxl_alloc(capacity ? capacity : 1));
    size_t got = 0;
    while (block && got < total) {
        if (got == capacity) {
            size_t grown = capacity * 2 < total ? capacity * 2 : total;
            PxU8 *fresh = static_cast<PxU8 *>(pxl_alloc(grown));
            if (fresh) std::memcpy(fresh, block, got);
            pxl_free(block);
            block = fresh, capacity = grown;
            if (!block) return nullptr;
        }
        PxU32 chunk = PxU32(capacity - got);
        if (!read_all(in, block + got, chunk, what)) {
            pxl_free(block);
            return nullptr;
        }
        got += chunk;
    }
    return block;
}

bool read_header(PxInputStream &in, PxU32 magic, PxU32 *words, PxU32 count, const char *what) {
    PxU32 head[2];
    if (!read_all(in, head, 8, what)) return false;
    if (head[0] != magic) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "%s: bad magic 0x%08X", what, head[0]);
        return false;
    }
    if (head[1] != kCookedVersion) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "%s: unsupported version %u", what, head[1]);
        return false;
    }
    return read_all(in, words, count * 4, what);
}

bool skip_pad(PxInputStream &in, size_t written, const char *what) {
    PxU8 pad[4];
    PxU32 n = PxU32((4 - (written & 3)) & 3);
    return n == 0 || read_all(in, pad, n, what);
}

bool finite_points(const PxVec3 *v, PxU32 n, const char *what) {
    for (PxU32 i = 0; i < n; ++i)
        if (!v[i].isFinite()) {
            pxl_error(PxErrorCode::eINVALID_PARAMETER, "%s: vertex %u is not finite", what, i);
            return false;
        }
    return true;
}

void free_triangle_mesh(PxTriangleMesh *m) {
    delete A::shape(*m);
    delete A::array(*m);
    pxl_free(A::vertices(*m));
    pxl_free(A::indices(*m));
    pxl_free(A::materials(*m));
    m->~PxTriangleMesh();
    pxl_free(m);
}

void free_convex_mesh(PxConvexMesh *m) {
    pxl_free(A::vertices(*m));
    pxl_free(A::polygons(*m));
    pxl_free(A::indices(*m));
    m->~PxConvexMesh();
    pxl_free(m);
}

} // namespace

bool PxTriangleMeshDesc::isValid() const {
    return points.count >= 3 && points.data && triangles.count >= 1 && triangles.data;
}

bool PxConvexMeshDesc::isValid() const {
    return points.count >= 4 && points.data;
}

bool PxHeightFieldDesc::isValid() const {
    if (nbRows < 2 || nbColumns < 2 || format != PxHeightFieldFormat::eS16_TM || !samples.data ||
        samples.stride < sizeof(PxHeightFieldSample))
        return false;
    PxU64 count = PxU64(nbRows) * nbColumns;
    return count <= kMaxCookedCount &&
           (count - 1) * samples.stride + sizeof(PxHeightFieldSample) <= samplesByteSize;
}

bool PxCooking::cookTriangleMesh(const PxTriangleMeshDesc &desc, PxOutputStream &out) const {
    if (!desc.isValid() || desc.points.count > kMaxCookedCount || desc.triangles.count > kMaxCookedCount) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "cookTriangleMesh: invalid description");
        return false;
    }
    bool small = desc.flags.isSet(PxMeshFlag::e16_BIT_INDICES);
    PxU32 indexSize = small ? 2 : 4;
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
        for (PxU32 k = 0; k < 3; ++k) {
            const PxU8 *e = element(desc.triangles, t, 3 * indexSize) + k * indexSize;
            PxU32 index = 0;
            std::memcpy(&index, e, indexSize);
            if (index >= desc.points.count) {
                pxl_error(PxErrorCode::eINVALID_PARAMETER,
                          "cookTriangleMesh: index %u beyond vertex count %u", index, desc.points.count);
                return false;
            }
        }
    PxU32 flags = (small ? kTriangleFlag16Bit : 0) | (desc.materialIndices.data ? kTriangleFlagMaterials : 0);
    bool ok = write_u32(out, kTriangleMeshMagic) && write_u32(out, kCookedVersion) && write_u32(out, flags) &&
              write_u32(out, desc.points.count) && write_u32(out, desc.triangles.count);
    for (PxU32 i = 0; ok && i < desc.points.count; ++i) {
        PxVec3 v = point_at(desc.points, i);
        ok = write_all(out, &v, sizeof v);
    }
    for (PxU32 t = 0; ok && t < desc.triangles.count; ++t)
        ok = write_all(out, element(desc.triangles, t, 3 * indexSize), 3 * indexSize);
    ok = ok && write_pad(out, desc.triangles.count * 3 * indexSize);
    if (desc.materialIndices.data) {
        for (PxU32 t = 0; ok && t < desc.triangles.count; ++t) {
            const PxU8 *m = reinterpret_cast<const PxU8 *>(desc.materialIndices.data) +
                            size_t(t) * (desc.materialIndices.stride ? desc.materialIndices.stride : 2);
            ok = write_all(out, m, 2);
        }
        ok = ok && write_pad(out, desc.triangles.count * 2);
    }
    return ok;
}

bool PxCooking::cookConvexMesh(const PxConvexMeshDesc &desc, PxOutputStream &out) const {
    if (!desc.isValid() || desc.points.count > kMaxCookedCount) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "cookConvexMesh: invalid description");
        return false;
    }
    if (!PxlCookConvexHull(desc, out)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER,
                  "cookConvexMesh: the hull needs 4 to 255 vertices and a volume");
        return false;
    }
    return true;
}

bool PxlCookConvexHull(const PxConvexMeshDesc &desc, PxOutputStream &out) {
    if (!desc.isValid() || desc.points.count > kMaxCookedCount) return false;
    btAlignedObjectArray<btScalar> coords;
    for (PxU32 i = 0; i < desc.points.count; ++i) {
        PxVec3 v = point_at(desc.points, i);
        coords.push_back(v.x), coords.push_back(v.y), coords.push_back(v.z);
    }
    btConvexHullComputer hull;
    hull.compute(&coords[0], 3 * sizeof(btScalar), int(desc.points.count), 0, 0);
    if (hull.vertices.size() < 4 || hull.vertices.size() > int(kMaxHullVertices) || hull.faces.size() < 4)
        return false;
    btVector3 centre(0, 0, 0);
    for (int i = 0; i < hull.vertices.size(); ++i)
        centre += hull.vertices[i];
    centre /= btScalar(hull.vertices.size());
    btAlignedObjectArray<PxU8> indices;
    btAlignedObjectArray<PxHullPolygon> polygons;
    for (int f = 0; f < hull.faces.size(); ++f) {
        const btConvexHullComputer::Edge *start = &hull.edges[hull.faces[f]], *e = start;
        PxHullPolygon p{};
        p.mIndexBase = PxU16(indices.size());
        do {
            indices.push_back(PxU8(e->getTargetVertex()));
            e = e->getNextEdgeOfFace();
        } while (e != start && indices.size() - p.mIndexBase < 256);
        p.mNbVerts = PxU16(indices.size() - p.mIndexBase);
        // Newell's normal, turned to face away from the centre.
        btVector3 n(0, 0, 0);
        for (int k = 0; k < p.mNbVerts; ++k) {
            const btVector3 &a = hull.vertices[indices[p.mIndexBase + k]];
            const btVector3 &b = hull.vertices[indices[p.mIndexBase + (k + 1) % p.mNbVerts]];
            n += btVector3((a.y() - b.y()) * (a.z() + b.z()), (a.z() - b.z()) * (a.x() + b.x()),
                           (a.x() - b.x()) * (a.y() + b.y()));
        }
        n.normalize();
        const btVector3 &v0 = hull.vertices[indices[p.mIndexBase]];
        if (n.dot(v0 - centre) < 0) n = -n;
        p.mPlane[0] = n.x(), p.mPlane[1] = n.y(), p.mPlane[2] = n.z(), p.mPlane[3] = -n.dot(v0);
        polygons.push_back(p);
    }
    bool ok = write_u32(out, kConvexMeshMagic) && write_u32(out, kCookedVersion) &&
              write_u32(out, PxU32(hull.vertices.size())) && write_u32(out, PxU32(polygons.size())) &&
              write_u32(out, PxU32(indices.size()));
    for (int i = 0; ok && i < hull.vertices.size(); ++i) {
        PxVec3 v = to_px(hull.vertices[i]);
        ok = write_all(out, &v, sizeof v);
    }
    for (int i = 0; ok && i < polygons.size(); ++i) {
        const PxHullPolygon &p = polygons[i];
        ok = write_all(out, p.mPlane, 16) && write_all(out, &p.mNbVerts, 2) &&
             write_all(out, &p.mIndexBase, 2);
    }
    ok = ok && write_all(out, &indices[0], PxU32(indices.size())) && write_pad(out, PxU32(indices.size()));
    return ok;
}

PxHeightField *PxCooking::createHeightField(const PxHeightFieldDesc &desc,
                                            PxPhysicsInsertionCallback &insertion) const {
    PxBase *made =
        insertion.buildObjectFromData(PxConcreteType::eHEIGHTFIELD, const_cast<PxHeightFieldDesc *>(&desc));
    return made ? made->is<PxHeightField>() : nullptr;
}

PxTriangleMesh *PxPhysics::createTriangleMesh(PxInputStream &in) {
    const char *what = "createTriangleMesh";
    PxU32 head[3]; // flags, vertex count, triangle count
    if (!read_header(in, kTriangleMeshMagic, head, 3, what)) return nullptr;
    if (head[0] & ~(kTriangleFlag16Bit | kTriangleFlagMaterials)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "%s: unknown flags 0x%X", what, head[0]);
        return nullptr;
    }
    if (head[1] < 3 || head[2] < 1 || head[1] > kMaxCookedCount || head[2] > kMaxCookedCount) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "%s: vertex count %u or triangle count %u out of range",
                  what, head[1], head[2]);
        return nullptr;
    }
    bool small = head[0] & kTriangleFlag16Bit;
    PxU32 indexSize = small ? 2 : 4;
    PxTriangleMesh *m = A::newTriangleMesh();
    if (!m) return nullptr;
    A::nbVertices(*m) = head[1];
    A::nbTriangles(*m) = head[2];
    A::flags(*m) = small ? PxTriangleMeshFlags(PxMeshFlag::e16_BIT_INDICES) : PxTriangleMeshFlags();
    bool ok = (A::vertices(*m) = static_cast<PxVec3 *>(read_array(in, head[1], 12, what))) != nullptr &&
              finite_points(A::vertices(*m), head[1], what) &&
              (A::indices(*m) = read_array(in, head[2] * 3, indexSize, what)) != nullptr &&
              skip_pad(in, size_t(head[2]) * 3 * indexSize, what);
    for (PxU32 i = 0; ok && i < head[2] * 3; ++i) {
        PxU32 index =
            small ? static_cast<PxU16 *>(A::indices(*m))[i] : static_cast<PxU32 *>(A::indices(*m))[i];
        if (index >= head[1]) {
            pxl_error(PxErrorCode::eINVALID_PARAMETER, "%s: index %u beyond vertex count %u", what, index,
                      head[1]);
            ok = false;
        }
    }
    if (ok && (head[0] & kTriangleFlagMaterials))
        ok = (A::materials(*m) = static_cast<PxU16 *>(read_array(in, head[2], 2, what))) != nullptr &&
             skip_pad(in, size_t(head[2]) * 2, what);
    if (!ok) {
        free_triangle_mesh(m);
        return nullptr;
    }
    btIndexedMesh part;
    part.m_numTriangles = int(head[2]);
    part.m_triangleIndexBase = static_cast<const unsigned char *>(A::indices(*m));
    part.m_triangleIndexStride = int(3 * indexSize);
    part.m_numVertices = int(head[1]);
    part.m_vertexBase = reinterpret_cast<const unsigned char *>(A::vertices(*m));
    part.m_vertexStride = 12;
    part.m_indexType = small ? PHY_SHORT : PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    A::array(*m) = new btTriangleIndexVertexArray();
    A::array(*m)->addIndexedMesh(part, part.m_indexType);
    A::shape(*m) = new btBvhTriangleMeshShape(A::array(*m), true);
    return m;
}

PxConvexMesh *PxPhysics::createConvexMesh(PxInputStream &in) {
    const char *what = "createConvexMesh";
    PxU32 head[3]; // vertex, polygon and index counts
    if (!read_header(in, kConvexMeshMagic, head, 3, what)) return nullptr;
    if (head[0] < 4 || head[0] > kMaxHullVertices || head[1] < 4 || head[1] > kMaxCookedCount ||
        head[2] < 3 * head[1] || head[2] > kMaxCookedCount) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "%s: counts %u/%u/%u out of range", what, head[0], head[1],
                  head[2]);
        return nullptr;
    }
    PxConvexMesh *m = A::newConvexMesh();
    if (!m) return nullptr;
    A::nbVertices(*m) = head[0], A::nbPolygons(*m) = head[1], A::nbIndices(*m) = head[2];
    bool ok = (A::vertices(*m) = static_cast<PxVec3 *>(read_array(in, head[0], 12, what))) != nullptr &&
              finite_points(A::vertices(*m), head[0], what);
    static_assert(sizeof(PxHullPolygon) == 20, "polygons are read as stored");
    ok = ok && (A::polygons(*m) = static_cast<PxHullPolygon *>(read_array(in, head[1], 20, what))) != nullptr;
    for (PxU32 i = 0; ok && i < head[1]; ++i) {
        const PxHullPolygon &p = A::polygons(*m)[i];
        if (p.mNbVerts < 3 || PxU32(p.mIndexBase) + p.mNbVerts > head[2]) {
            pxl_error(PxErrorCode::eINVALID_PARAMETER, "%s: polygon %u runs past the index count %u", what, i,
                      head[2]);
            ok = false;
        }
    }
    ok = ok && (A::indices(*m) = static_cast<PxU8 *>(read_array(in, head[2], 1, what))) != nullptr &&
         skip_pad(in, head[2], what);
    for (PxU32 i = 0; ok && i < head[2]; ++i)
        if (A::indices(*m)[i] >= head[0]) {
            pxl_error(PxErrorCode::eINVALID_PARAMETER, "%s: index %u beyond vertex count %u", what,
                      A::indices(*m)[i], head[0]);
            ok = false;
        }
    if (!ok) {
        free_convex_mesh(m);
        return nullptr;
    }
    return m;
}

namespace {

// Copies a valid description's samples into the field with its first sample at (row, column),
// leaving out what lies past the field, and widens the height bounds to take them in.
void write_samples(PxHeightField &h, const PxHeightFieldDesc &desc, PxI32 row, PxI32 column) {
    const PxI32 rows = PxI32(h.getNbRows()), columns = PxI32(h.getNbColumns());
    PxI16 lo = h.minHeight(), hi = h.maxHeight();
    for (PxI32 r = 0; r < PxI32(desc.nbRows); ++r)
        for (PxI32 c = 0; c < PxI32(desc.nbColumns); ++c) {
            const PxI32 at_row = row + r, at_column = column + c;
            if (at_row < 0 || at_row >= rows || at_column < 0 || at_column >= columns) continue;
            PxHeightFieldSample s;
            std::memcpy(&s,
                        static_cast<const PxU8 *>(desc.samples.data) +
                            size_t(PxU32(r) * desc.nbColumns + PxU32(c)) * desc.samples.stride,
                        sizeof s);
            A::samples(h)[at_row * columns + at_column] = s;
            A::transposed(h)[at_column * rows + at_row] = s.height;
            lo = s.height < lo ? s.height : lo;
            hi = s.height > hi ? s.height : hi;
        }
    A::minHeight(h) = lo, A::maxHeight(h) = hi;
}

} // namespace

PxHeightField *PxPhysics::createHeightField(const PxHeightFieldDesc &desc) {
    if (!desc.isValid()) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER,
                  "createHeightField: invalid description (rows %u, columns %u, stride %u, %u sample bytes)",
                  desc.nbRows, desc.nbColumns, desc.samples.stride, desc.samplesByteSize);
        return nullptr;
    }
    PxHeightField *h = A::newHeightField();
    if (!h) return nullptr;
    PxU32 rows = desc.nbRows, columns = desc.nbColumns, count = rows * columns;
    A::rows(*h) = rows, A::columns(*h) = columns, A::thickness(*h) = desc.thickness;
    A::samples(*h) = pxl_alloc_array<PxHeightFieldSample>(count);
    A::transposed(*h) = pxl_alloc_array<PxI16>(count);
    if (!A::samples(*h) || !A::transposed(*h)) {
        h->release();
        return nullptr;
    }
    A::minHeight(*h) = 32767, A::maxHeight(*h) = -32768;
    write_samples(*h, desc, 0, 0);
    return h;
}

PxU16 PxTriangleMesh::getTriangleMaterialIndex(PxU32 triangle) const {
    return materials_ && triangle < nbTriangles_ ? materials_[triangle] : PxU16(0xFFFF);
}

void PxTriangleMesh::release() {
    if (--refs_ == 0) free_triangle_mesh(this);
}

bool PxConvexMesh::getPolygonData(PxU32 index, PxHullPolygon &data) const {
    if (index >= nbPolygons_) return false;
    data = polygons_[index];
    return true;
}

void PxConvexMesh::release() {
    if (--refs_ == 0) free_convex_mesh(this);
}

bool PxHeightField::modifySamples(PxI32 startColumn, PxI32 startRow, const PxHeightFieldDesc &subfield,
                                  bool shrinkBounds) {
    if (!subfield.isValid()) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "modifySamples: invalid description");
        return false;
    }
    write_samples(*this, subfield, startRow, startColumn);
    if (!shrinkBounds) return true;
    minHeight_ = 32767, maxHeight_ = -32768;
    for (PxU32 i = 0; i < rows_ * columns_; ++i) {
        minHeight_ = samples_[i].height < minHeight_ ? samples_[i].height : minHeight_;
        maxHeight_ = samples_[i].height > maxHeight_ ? samples_[i].height : maxHeight_;
    }
    return true;
}

PxHeightFieldSample PxHeightField::getSample(PxU32 row, PxU32 column) const {
    row = row < rows_ ? row : rows_ - 1;
    column = column < columns_ ? column : columns_ - 1;
    return samples_[row * columns_ + column];
}

PxReal PxHeightField::getHeight(PxReal x, PxReal z) const {
    PxReal fx = x < 0 ? 0 : (x > PxReal(rows_ - 1) ? PxReal(rows_ - 1) : x);
    PxReal fz = z < 0 ? 0 : (z > PxReal(columns_ - 1) ? PxReal(columns_ - 1) : z);
    if (!(fx == fx) || !(fz == fz)) return 0;
    PxU32 r = PxU32(fx), c = PxU32(fz);
    PxU32 r1 = r + 1 < rows_ ? r + 1 : r, c1 = c + 1 < columns_ ? c + 1 : c;
    PxReal u = fx - PxReal(r), v = fz - PxReal(c);
    PxReal h00 = getSample(r, c).height, h10 = getSample(r1, c).height;
    PxReal h01 = getSample(r, c1).height, h11 = getSample(r1, c1).height;
    return (h00 * (1 - u) + h10 * u) * (1 - v) + (h01 * (1 - u) + h11 * u) * v;
}

void PxHeightField::release() {
    if (--refs_ > 0) return;
    pxl_free(samples_);
    pxl_free(transposed_);
    this->~PxHeightField();
    pxl_free(this);
}

} // namespace physx
