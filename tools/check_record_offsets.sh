#!/usr/bin/env bash
# Fails when a reader or writer of these records goes back to literal byte offsets: the compiled
# entity data, the render objects' state-stream records, the level's list tables and sub-records,
# the raw buffers' element formats, the navigation half-edge word and the D3D11 deferred commands
# each have one declaration (a struct or an enum) that both sides use, and a literal offset beside
# it drifts from it unseen.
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

deferred="platform/d3d11/context_deferred.cpp platform/d3d11/context_draw.cpp"
forbid "deferred command written or read as untyped words" \
  'emit_args<(u8|u32|void|ID3D11[A-Za-z]*) *\*?>|\bu\[[0-9]+\]|\*const \*>\(args\)|args *\+ *[02-9]|\bu *\+ *[0-9]' $deferred

exit $status
