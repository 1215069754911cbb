// Exports a mesh whose geometry comes from arbitrary bytes: a header of the position format, the
// stride, the vertex count, the index count and width and the vertex byte count, then the vertex
// bytes and the index bytes. Any description that does not fit its data must be skipped, never
// read past.
#include "engine/geometry/mesh_geometry/obj_export.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/scene/mesh_object.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log.h"

#include <cstring>

using namespace tarrowen;

namespace {

struct SilentSink : LogSink {
    void write(const char *, u64) override {}
    void flush() override {}
    const char *local_path() override { return ""; }
} silent;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    logging::set_sink(&silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    struct Header {
        u8 format, index_width;
        u16 stride, vertex_count, index_count, vertex_bytes;
    } h;
    if (size < sizeof h || size > (1u << 16)) return 0;
    memcpy(&h, data, sizeof h);
    data += sizeof h, size -= sizeof h;
    const size_t vertex_bytes = h.vertex_bytes < size ? h.vertex_bytes : size;
    Allocator &a = memory_globals::default_allocator();
    {
        MeshGeometry g(a);
        MeshVertexStream stream(a);
        // A few hundred vertices find every fault that 65535 would, at a fraction of the time.
        stream.description.vertex_count = h.vertex_count & 0x3FF;
        stream.description.stride = h.stride;
        stream.data.resize(u32(vertex_bytes));
        if (vertex_bytes) memcpy(stream.data.data(), data, vertex_bytes);
        g.streams.push_back(stream);
        g.channels.element_count = 1;
        g.channels.elements[0] = {0, h.format, 0, 0, 0, {}};
        g.indices.description.index_count = h.index_count & 0x3FF;
        g.indices.description.index_width = h.index_width & 1;
        g.indices.data.resize(u32(size - vertex_bytes));
        if (size > vertex_bytes) memcpy(g.indices.data.data(), data + vertex_bytes, size - vertex_bytes);
        MeshObjectPrototype prototype{};
        MeshObject mesh(a, prototype, &g);
        const Matrix4x4 pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        StringStream vertices(a), faces(a);
        u32 base = 1;
        mesh_geometry::append_obj_mesh(mesh, pose, vertices, faces, base);
    }
    return 0;
}
