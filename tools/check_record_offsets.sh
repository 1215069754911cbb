#!/usr/bin/env bash
# Fails when a reader or writer of these records goes back to literal byte offsets: the compiled
# entity data, the render objects' state-stream records, the level's list tables and sub-records,
# the raw buffers' element formats and the Flow nodes' data each have one declaration (a struct, an
# enum or the Flow kinds table) that both sides use, and a literal offset beside it drifts from it
# unseen.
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

flow="runtime/application/flow/runtime.cpp runtime/application/flow/flow_bindings.cpp
  runtime/application/flow/flow_record_nodes_check.cpp $(ls runtime/application/flow/flow_nodes*.cpp)"
forbid "Flow node data read at a literal word or byte (find it by name in flow_node_kinds.h)" \
  '\bdata\[[0-9]|\bdata *\+ *[0-9]+ *[,);]|\(data, *[0-9]+[,)]|\b(record|slot|block) *\+ *[0-9]|data\(\)\[[0-9]' \
  $flow

exit $status
