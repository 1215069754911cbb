#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Material;

// A material a GUI owns under its key: a 64-bit resource name id in loaded mode, a 32-bit name key
// (widened) in legacy mode. The maps stay sorted by key.
struct GuiMaterialEntry {
    u64 key;
    Material *material;
};
using GuiMaterialMap = Array<GuiMaterialEntry>;

// How a GUI is placed and drawn; the same 120 bytes travel in its settings records and live in its
// render twin.
struct GuiSettings {
    u8 is_screen;
    u8 shadow_caster;
    u8 padding0[2];
    Vector2 position; // screen GUI: pixels from the bottom-left corner
    Vector2 scale;
    u8 dock_right;
    u8 dock_top;
    u8 padding1[2];
    Matrix4x4 pose; // world GUI
    float width, height;
    GuiMaterialMap *loaded_materials; // loaded mode only
    GuiMaterialMap *set_materials;    // legacy mode only
    u8 immediate;
    u8 legacy; // material sets were named at creation
    u8 padding2[6];
};
static_assert(sizeof(GuiSettings) == 120);

// The vertex of every primitive except text: position in (x, depth, y) order, normal, colour
// 0xAARRGGBB, texture coordinate.
struct GuiVertex {
    Vector3 position;
    Vector3 normal;
    u32 colour;
    Vector2 uv;
};
static_assert(sizeof(GuiVertex) == 36);

enum GuiRecordKind : u32 { GUI_PRIMITIVE = 0, GUI_GLYPHS = 1, GUI_MOVE = 2, GUI_VISIBILITY = 3 };

struct GuiPrimitiveRecord {
    enum : u32 { VERTEX_OFFSET = 28 };
    u32 target_class, gui;
    u32 primitive, layer;
    u32 vertex_count; // 0 removes the primitive
    u32 vertex_offset;
    u32 material; // its render object id, 0xFFFFFFFF for none
};
static_assert(sizeof(GuiPrimitiveRecord) == GuiPrimitiveRecord::VERTEX_OFFSET);

struct GuiGlyphRecord {
    enum : u32 { VERTEX_OFFSET = 96, VERTEX_SIZE = 60 };
    u32 target_class, gui;
    u32 primitive, layer;
    u32 vertex_count;
    u32 vertex_offset;
    u32 material;
    u8 has_matrix;
    u8 padding[3];
    Matrix4x4 matrix;
};
static_assert(sizeof(GuiGlyphRecord) == GuiGlyphRecord::VERTEX_OFFSET);

struct GuiMoveRecord {
    u32 target_class, gui;
    GuiSettings settings;
};

struct GuiVisibilityRecord {
    u32 target_class, gui;
    u32 hidden;
};

} // namespace tarrowen
