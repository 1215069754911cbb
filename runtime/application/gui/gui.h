#pragma once

#include "application/gui/gui_settings.h"
#include "engine/renderer/render_object.h"

namespace tarrowen {

class RenderWorldProxy;
class ResourceManager;
struct DynamicString;
struct GuiTextParameters;
struct GuiTextExtents;
struct FontGlyphTable;

struct GuiTriangle {
    Vector3 corners[3]; // stored unchanged
    Vector2 uv[3];
    u32 layer;
    u32 colour;
    Material *material;
};

struct GuiRect {
    float x, y, depth; // depth 0 for the flat form
    float width = 100, height = 100;
    u32 layer = 0;
    u32 colour = 0xFFFFFFFF;
};

struct GuiBitmap {
    GuiRect rect;
    Material *material;
    Vector2 a, b; // (ua, va) lands at the top-left corner
};

// A video frame: with two planes the flag is 0 and the second plane is in the third slot.
struct GuiVideo {
    GuiBitmap bitmap;
    u32 three_textures;
    const void *textures[3];
};

// The result of the material operations: exactly one of the two is set.
struct GuiMaterialResult {
    Material *material;
    const char *error;
};

// A screen or world GUI. It keeps no drawing state: every primitive becomes vertices at once,
// written as a record into update stream 0 of its world's current buffer; the twin keeps them.
class Gui {
public:
    enum : u32 { TYPE_TAG = 0x45324383, NO_MATERIAL = 0xFFFFFFFF };

    // Loaded mode gets its (empty) loaded-material map, legacy mode its material-set map, which
    // the world fills.
    Gui(Allocator &a, const GuiSettings &settings, ResourceManager *resource_manager,
        RenderWorldProxy *proxy);
    ~Gui() { destroy(); }
    Gui(const Gui &) = delete;
    Gui &operator=(const Gui &) = delete;

    // The vertex area of a new primitive record, for exactly `count` vertices; null while the GUI
    // is not registered.
    GuiVertex *write_primitive(u32 id, u32 layer, u32 count, const Material *material);
    // The payload of a new glyph record sized for the triangles; `vertices` gets its vertex area.
    // The caller lowers the vertex count to what it wrote.
    GuiGlyphRecord *write_glyph_primitive(u32 id, u32 layer, const Material *material, u32 triangles,
                                          const Matrix4x4 *matrix, u8 **vertices);

    // Each returns the vertex area, or null when nothing was written (a transparent primitive of an
    // immediate GUI).
    GuiVertex *triangle(u32 id, const GuiTriangle &t);
    GuiVertex *rect(u32 id, const GuiRect &r);
    GuiVertex *rect_3d(u32 id, const GuiRect &r, const Matrix4x4 &m);
    GuiVertex *bitmap(u32 id, const GuiBitmap &b);
    GuiVertex *bitmap_3d(u32 id, const GuiBitmap &b, const Matrix4x4 &m);
    GuiVertex *video(u32 id, const GuiVideo &v);
    GuiVertex *video_3d(u32 id, const GuiVideo &v, const Matrix4x4 &m);
    void destroy_primitive(u32 id);
    void destroy_text(u32 id);
    // Always sends the whole settings.
    void move(const Matrix4x4 &pose, float x, float y);
    void set_hidden(u32 hidden);
    // Destroys the twins of the GUI's materials and frees them and the maps; writes no GUI record.
    void destroy();

    // Text (gui_text.cpp). `text` returns the written glyph vertices or null and stores the
    // material in the parameters.
    void *text(u32 id, GuiTextParameters &p, u32 *vertex_count, const Matrix4x4 *matrix);
    void *text_3d(u32 id, GuiTextParameters &p, u32 *vertex_count);
    void text_extents(GuiTextExtents &out, const GuiTextParameters &p);
    void word_wrap(Array<DynamicString> &lines, Array<u32> &offsets, const GuiTextParameters &p, float width,
                   u32 capacity, const char *break_after, const char *forced_break);
    bool has_all_glyphs(const char *text, u64 font);
    // The largest glyph width and height of the "font" resource; 0 and 0 without glyphs.
    void biggest_glyph_size(u64 font, float &width, float &height);

    // Materials (gui_materials.cpp).
    GuiMaterialResult material(u64 name);
    // The material resource `name`, loaded once for `key` (a copy of its own for each key).
    GuiMaterialResult material(u64 key, u64 name);
    Material *find_set_material(u32 key);
    GuiMaterialResult clone_material_from_template(u64 name, u64 template_name);
    GuiMaterialResult clone_material_from_template(u32 key, u32 template_key);
    GuiMaterialResult clone_set_material(u32 base_key, u32 template_key);

    u32 tag;
    RenderObjectReference reference; // id and the world proxy's current buffer
    Allocator *allocator;
    GuiSettings settings;
    ResourceManager *resource_manager;
    u32 next_primitive;
    u32 hidden;
    RenderWorldProxy *proxy;

private:
    void *write(u32 kind, u32 size, u32 alignment);
    GuiVertex *write_rect(u32 id, const GuiRect &r, const Material *material, Vector2 a, Vector2 b);
    GuiVertex *transformed(GuiVertex *v, const Matrix4x4 &m);
    // Registers the material and sends its all-zero render state.
    void adopt(Material *m);
    GuiMaterialResult load_into_map(u64 key, u64 resource_name, const char *missing);
    // The checked glyph table of a "font" resource; a broken one is fatal, naming the resource.
    FontGlyphTable font_glyphs(u64 font);
};

// The names of the text materials for layout flags (bit 0 multicolour, 2 weight boost,
// 3 supersampling) and script flags (32 masked, 64 write mask, 128 3D).
u64 gui_text_material_name(u32 layout_flags, u8 script_flags);
u32 gui_text_material_key(u32 layout_flags, u8 script_flags);
// The key of a font's own copy of the text material: the material carries the font's curve and band
// textures, so two fonts sharing one would draw the one's text from the other's curves.
u64 gui_font_text_material_key(u64 material_name, u64 font);

} // namespace tarrowen
