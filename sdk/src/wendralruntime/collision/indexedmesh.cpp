/*
 * Collects triangles as plain corners, merges equal vertices through a hash table, and converts
 * the result to and from a blob or to OBJ text. AddTriangle fills both arrays, DoBuild merges
 * before copying them out, and InitFromBlob refills them from a checked blob. m_isWelded makes the
 * merge happen once until Clear.
 */
#include "wendralruntime/collision/indexedmesh.h"

#include "wendralruntime/containers/hashtable.h"
#include "wendralruntime/files/file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Ostra {

namespace {
struct VertexKey {
    float x, y, z;
    bool operator==(const VertexKey &o) const { return x == o.x && y == o.y && z == o.z; }
};

// 5381, then h * 65599 + byte over the twelve stored bytes from the last to the first.
struct VertexHasher {
    static u64 Hash(const VertexKey &key) {
        u8 bytes[12];
        std::memcpy(bytes, &key, 12);
        u64 h = 5381;
        for (i32 i = 11; i >= 0; --i)
            h = h * 65599 + bytes[i];
        return h;
    }
};

// Room for any line: a float printed with %f takes at most 47 characters.
constexpr u32 LineCapacity = 256;

// Declared separately to carry the attribute, which lets the compiler check arguments against the
// format.
bool WriteLine(File *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
bool WriteLine(File *file, const char *format, ...) {
    char line[LineCapacity];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs, so 256 or more means it was cut; such a
    // line is refused, not written.
    return n >= 0 && n < int(sizeof(line)) && file && file->Write(line, n) == n;
}
} // namespace

void IndexedMesh::AddTriangle(const Vec3f &a, const Vec3f &b, const Vec3f &c) {
    for (const Vec3f *v : {&a, &b, &c}) {
        // Pushed before the vertex, so the size is that vertex's index: the first triangle gets 0,
        // 1, 2 and the next 3, 4, 5.
        m_indices.PushBack(u32(m_vertices.GetSize()));
        m_vertices.PushBack(*v);
    }
}

// Keeps the first copy of each vertex in order of use: corners A B C, A C D become vertices A B C
// D with indices 0 1 2, 0 2 3. Triangles added after a merge stay unmerged, as the flag is reset
// only by Clear.
void IndexedMesh::MergeVertices() {
    if (m_isWelded || m_vertices.GetSize() < 3) return;
    HashTable<VertexKey, u32, VertexHasher, true> table;
    Array<Vec3f> kept;
    for (u32 &index : m_indices) {
        const Vec3f v = m_vertices[index];
        const VertexKey key{v.x, v.y, v.z};
        if (const u32 *found = table.Find(key)) {
            index = *found;
            continue;
        }
        index = u32(kept.GetSize());
        table.Insert(key, index);
        kept.PushBack(v);
    }
    // The indices already refer to positions in kept, so the vertices must be replaced along with
    // them.
    m_vertices.Assign(kept);
    m_isWelded = 1;
}

bool IndexedMesh::InitFromBlob(const IndexedMeshBlob *blob, u32 deepSize) {
    Clear();
    if (!blob || deepSize < sizeof(IndexedMeshBlob) ||
        !CheckNativeBlobOfType<IndexedMeshBlob>(blob, deepSize))
        return false;
    const BlobBounds bounds{reinterpret_cast<const u8 *>(blob),
                            reinterpret_cast<const u8 *>(blob) + deepSize};
    const u32 vertexCount = blob->m_vertices.GetCount();
    const u32 indexCount = blob->m_indices.GetCount();
    const Vec3f *vertices = bounds.Values(blob->m_vertices);
    const u32 *indices = bounds.Values(blob->m_indices);
    // A null pointer is accepted only for an empty array.
    if ((vertexCount && !vertices) || (indexCount && !indices) || indexCount % 3) return false;
    for (u32 i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) return false;
    // If the second copy fails the first is already in place, so both are dropped.
    if (!m_vertices.Append(vertices, vertexCount) || !m_indices.Append(indices, indexCount)) {
        Clear();
        return false;
    }
    return true;
}

void IndexedMesh::Clear() {
    m_indices.Clear();
    m_vertices.Clear();
    m_isWelded = 0;
}

void IndexedMesh::DoBuild() {
    // Must precede the copies, since it changes the indices and the vertex count.
    MergeVertices();
    IndexedMeshBlob *root = GetRoot();
    CopyArray(BlobField(root, &IndexedMeshBlob::m_indices), m_indices.GetData(), u32(m_indices.GetSize()));
    CopyArray(BlobField(root, &IndexedMeshBlob::m_vertices), m_vertices.GetData(), u32(m_vertices.GetSize()));
}

bool IndexedMeshBlob::WriteObj(const IndexedMeshBlob &blob, File *file) {
    const u32 vertexCount = blob.m_vertices.GetCount();
    const Vec3f *vertices = blob.m_vertices.GetValues();
    // %f keeps six decimals, so 0.1234567 is written as 0.123457.
    for (u32 i = 0; i < vertexCount; ++i)
        if (!WriteLine(file, "v %f %f %f\n", double(vertices[i].x), double(vertices[i].y),
                       double(vertices[i].z)))
            return false;
    if (!WriteLine(file, "# %u vertices\n", vertexCount)) return false;
    const u32 triangleCount = blob.m_indices.GetCount() / 3;
    const u32 *indices = blob.m_indices.GetValues();
    for (u32 t = 0; t < triangleCount; ++t)
        if (!WriteLine(file, "f %u %u %u\n", indices[3 * t] + 1, indices[3 * t + 1] + 1,
                       indices[3 * t + 2] + 1))
            return false;
    return WriteLine(file, "# %u faces\n", blob.m_indices.GetCount() / 3);
}

} // namespace Ostra
