// Reads arbitrary bytes as an OBJ file a unit's mesh imports. It either gives triangles whose every
// corner names one of its vertices, each with a texture coordinate, within the 16-bit index range,
// or fails with a message naming the file; nothing may leak or crash.
#include "game_data/mesh_triangles.h"
#include "game_data/source_file.h"
#include "support/fuzz_check.h"

#include <string>

using namespace tarrowen;
using test::fuzz_check;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 18)) return 0;
    try {
        const game_data::MeshTriangles m = game_data::parse_obj_mesh(
            "meshes/rock.obj", std::string(reinterpret_cast<const char *>(data), size));
        fuzz_check(!m.indices.empty() && m.indices.size() <= game_data::MAX_MESH_TRIANGLES);
        fuzz_check(m.uvs.size() == m.positions.size() && m.positions.size() <= game_data::MAX_MESH_VERTICES);
        for (const auto &corners : m.indices)
            for (u32 c : corners)
                fuzz_check(c < m.positions.size());
    } catch (const game_data::SourceError &e) {
        fuzz_check(e.message.rfind("meshes/rock.obj: ", 0) == 0);
    }
    return 0;
}
