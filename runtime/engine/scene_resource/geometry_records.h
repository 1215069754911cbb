#pragma once

#include "foundation/collection/array.h"
#include "foundation/types.h"

namespace tarrowen {

struct InputArchive;
class SceneGraph;
struct MeshGeometry;
struct MeshVertexStream;
struct VertexDescription;
struct MeshIndexStream;
struct LocalTransform;
struct Matrix4x4;
struct Skin;

// Readers of the geometry records that compiled scenes and units carry. The archive checks every
// read and count against its data; what the archive cannot know (a channel count above 16, a
// parent index outside the graph) is checked here. Both are fatal errors, reported with the
// thread's error context, which names the resource being loaded.
// A u32 count of items of at least `item_bytes` each, checked against the bytes left before
// anything is sized for it.
u32 read_count(InputArchive &archive, u64 item_bytes);

void read_scene_graph(InputArchive &archive, SceneGraph &graph);
// Checks what it read with check_mesh_geometry.
void read_mesh_geometry(InputArchive &archive, MeshGeometry &geometry);
// The sizes and indices the device is handed, against the data they came with: each stream's
// vertices, the index count, the channels' streams and the draw ranges.
void check_mesh_geometry(const MeshGeometry &geometry);
void read_skin(InputArchive &archive, Skin &skin);

void read_vertex_streams(InputArchive &archive, Array<MeshVertexStream> &streams);
void read_vertex_channel(InputArchive &archive, VertexDescription &channels);
void read_index_stream(InputArchive &archive, MeshIndexStream &indices);
void read_local_transform(InputArchive &archive, LocalTransform &transform);
void read_matrix_list(InputArchive &archive, Array<Matrix4x4> &matrices);
void read_list_of_lists(InputArchive &archive, Array<Array<u32>> &lists);

} // namespace tarrowen
