#!/usr/bin/env bash
# Fails when a reader or writer of these records goes back to literal byte offsets: the compiled
# entity data, the render objects' state-stream records, the level's list tables and sub-records,
# the raw buffers' element formats, the Flow nodes' data, the navigation half-edge word, the bones
# resource, the vector field blocks, the segment-compressed streams and the D3D11 deferred commands
# each have one declaration (a struct, an enum, a named size or the Flow kinds table) that both
# sides use (the Flow block check derives its node shapes from the kinds table too), and a literal offset beside it drifts from it unseen.
#   tools/check_record_offsets.sh
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
# forbid <what it is> <extended regular expression> <file...>
forbid() {
  local what=$1 pattern=$2
  shift 2
  local hits
  if hits=$(grep -nE "$pattern" "$@" /dev/null); then
    echo "$what (use the record's struct or the format enum):"
    echo "$hits"
    status=1
  fi
}

entity="runtime/application/entity/entity_resource.cpp runtime/application/entity/entity_spawner.cpp"
forbid "entity data read at a literal offset" 'word\(|read<[^>]*>\(data, *[0-9]|size - [0-9]+ *-' $entity

state="runtime/engine/scene/mesh_object.cpp runtime/engine/scene/render_mesh_object.cpp
  runtime/engine/scene/material.cpp runtime/engine/scene/render_material.cpp
  runtime/application/terrain/terrain_object.cpp runtime/application/terrain/render_terrain_object.cpp
  runtime/application/rendering/lod_object.cpp runtime/application/rendering/render_world.cpp"
forbid "state record read or written at a literal offset" \
  '(load|store)_unaligned(<[^>]*>)?\((p|payload), *[0-9]|\bp\[[0-9]+\]|memcpy\(p *\+ *[0-9]|\(p *\+ *[0-9]+\)|write\([A-Z_]+, *[0-9]+' \
  $state

level="runtime/application/level/level_resource.cpp runtime/application/level/level_resource_check.cpp
  runtime/application/level/level_queries.cpp"
forbid "level list entry or sub-record read at a literal offset" \
  'list_entry\(|(object_sets|flow_bindings|volume_units)[^;]*[*+] *[0-9]|FLOW_BINDING_SIZE *\*|word\((entry|binding|b)\b' \
  $level

forbid "raw buffer element sizes outside render_resource.h" '16, *8, *4, *8, *12, *2' \
  $(grep -rlE '16, *8, *4, *8, *12, *2' runtime | grep -v '^runtime/engine/renderer/resources/render_resource.h$')
forbid "raw buffer element format as a number" 'element_format *= *[0-9]|element_format *[<>=]=? *[0-9]' \
  $(grep -rl 'element_format' runtime)

forbid "navigation half-edge word decoded by hand (use navhalfedge.h)" '>> *29|& *0x3FFF' \
  runtime/plugins/wendral_plugin/script_traversal.cpp

forbid "bones resource read or written at a literal offset" \
  'u32 *\*>\([a-z]+\)\[[0-9]|\b8 *\+ *4 *\*|size < 8\b|put\(u32\(s\.(names|lods)\.size' \
  runtime/engine/animation/bones_resource.h runtime/engine/animation/bones_resource.cpp tools/game_data/bones_writer.h
forbid "vector field block read or written at a literal offset" \
  'HEADER_SIZE|block *\+ *[0-9]|count\) *\* *8\b|words *= *\{0,' \
  runtime/engine/physics/vector_field.cpp tools/game_data/vector_field_writer.h
forbid "segment-compressed stream field outside segment_compression.h" \
  '65536|0x10000|u32 stored_size|u64 placeholder|u64_bytes\(bytes|u32_bytes\(uint32_t\(stored' \
  runtime/foundation/io/segment_compressed_file_input_buffer.cpp \
  runtime/foundation/io/segment_compressed_file_output_buffer.cpp tools/game_data/compressed_stream_writer.h

deferred="platform/d3d11/context_deferred.cpp platform/d3d11/context_draw.cpp"
forbid "deferred command written or read as untyped words" \
  'emit_args<(u8|u32|void|ID3D11[A-Za-z]*) *\*?>|\bu\[[0-9]+\]|\*const \*>\(args\)|args *\+ *[02-9]|\bu *\+ *[0-9]' $deferred

flow="runtime/application/flow/runtime.cpp runtime/application/flow/flow_bindings.cpp
  runtime/application/flow/flow_record_nodes_check.cpp $(ls runtime/application/flow/flow_nodes*.cpp)"
forbid "Flow node data read at a literal word or byte (find it by name in flow_node_kinds.h)" \
  '\bdata\[[0-9]|\bdata *\+ *[0-9]+ *[,);]|\(data, *[0-9]+[,)]|\b(record|slot|block) *\+ *[0-9]|data\(\)\[[0-9]' \
  $flow
forbid "Flow node data words numbered by hand (take them from flow_node_kinds.h with word())" \
  '= 0, *[A-Z_]+ = 1\b|^ +[A-Z_]+ = 0,$' $(ls runtime/application/flow/flow_nodes*.cpp)

checks="runtime/application/flow/flow_data_check.cpp runtime/application/flow/flow_record_nodes_check.cpp
  $(ls runtime/application/flow/flow_node_shapes*.cpp) runtime/application/flow/flow_bindings.h
  runtime/application/flow/flow_nodes_spawn.cpp tools/game_data/flow_graph_source.cpp"
forbid "Flow block check shape or node binding given as numbers (derive it from flow_node_kinds.h)" \
  'shape = \{[0-9]|\{[0-9]+, *\{|\b(b|d|binding)\[[0-9]\]|reserved\[|SUBFLOW_BINDING|sizes\[\] *= *\{|k = [1-9][0-9]*; k < [0-9]|binding_word|\{u32\(n\.forwarded' \
  $checks

exit $status
