/*
 * Writes GUI primitives as records into the update stream of the world's current buffer, with the
 * vertices directly behind each record's header. Shapes build on each other: video sets textures
 * and calls bitmap, bitmap and rect go through write_rect, and the 3D forms then transform the
 * finished vertices in place. While the GUI is unregistered there is no stream, so a write yields
 * null and each caller passes that on or skips its record. Pose, position and the hidden flag are
 * also kept in the object, and destroy releases the materials in its maps.
 */
#include "application/gui/gui.h"

#include "application/rendering/render_interface.h"
#include "application/rendering/render_world_proxy.h"
#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene/material.h"
#include "foundation/utility/id_string.h"

#include <string.h>

namespace tarrowen {

namespace {

u32 gui_class() {
    return render_object_classes::ids[RENDER_CLASS_GUI];
}

// A primitive without a material carries NO_MATERIAL, as plain rectangles do.
u32 material_id(const Material *m) {
    return m ? m->reference.id : Gui::NO_MATERIAL;
}

// True when the top byte, the alpha, is zero: 0x00FFFFFF is transparent, 0x01000000 is not.
bool transparent(u32 colour) {
    return colour < 0x01000000;
}

} // namespace

Gui::Gui(Allocator &a, const GuiSettings &s, ResourceManager *resources, RenderWorldProxy *world_proxy)
    : tag(TYPE_TAG), allocator(&a), settings(s), resource_manager(resources), next_primitive(0), hidden(0),
      proxy(world_proxy) {
    // Exactly one map exists, chosen by the mode; whatever map pointers the passed settings held
    // are replaced.
    settings.loaded_materials = settings.legacy ? nullptr : make_new<GuiMaterialMap>(a, a);
    settings.set_materials = settings.legacy ? make_new<GuiMaterialMap>(a, a) : nullptr;
}

void *Gui::write(u32 kind, u32 size, u32 alignment) {
    StateReflectionStream *buffer = reference.registered();
    if (!buffer) return nullptr;
    return buffer->update_stream(0).write(kind, size, alignment);
}

GuiVertex *Gui::write_primitive(u32 id, u32 layer, u32 count, const Material *material) {
    // Header and vertices are one allocation in the stream, so the count must be final here; zero
    // gives a record with no vertices.
    const u32 size = GuiPrimitiveRecord::VERTEX_OFFSET + count * u32(sizeof(GuiVertex));
    GuiPrimitiveRecord *r = static_cast<GuiPrimitiveRecord *>(write(GUI_PRIMITIVE, size, 4));
    if (!r) return nullptr;
    *r = {gui_class(),          reference.id, id, layer, count, GuiPrimitiveRecord::VERTEX_OFFSET,
          material_id(material)};
    return reinterpret_cast<GuiVertex *>(reinterpret_cast<u8 *>(r) + GuiPrimitiveRecord::VERTEX_OFFSET);
}

GuiGlyphRecord *Gui::write_glyph_primitive(u32 id, u32 layer, const Material *material, u32 triangles,
                                           const Matrix4x4 *matrix, u8 **vertices) {
    const u32 count = triangles * 3;
    const u32 size = GuiGlyphRecord::VERTEX_OFFSET + count * GuiGlyphRecord::VERTEX_SIZE;
    GuiGlyphRecord *r = static_cast<GuiGlyphRecord *>(write(GUI_GLYPHS, size, 4));
    // Set before the early return, so the caller's pointer is null, not stale, when nothing was
    // written.
    if (vertices) *vertices = r ? reinterpret_cast<u8 *>(r) + GuiGlyphRecord::VERTEX_OFFSET : nullptr;
    if (!r) return nullptr;
    // Clears the header only, which leaves has_matrix at 0 without a matrix; the vertex area is
    // for the caller to fill.
    memset(static_cast<void *>(r), 0, sizeof *r);
    r->target_class = gui_class();
    r->gui = reference.id;
    r->primitive = id;
    r->layer = layer;
    r->vertex_count = count;
    r->vertex_offset = GuiGlyphRecord::VERTEX_OFFSET;
    r->material = material_id(material);
    if (matrix) {
        r->has_matrix = 1;
        r->matrix = *matrix;
    }
    return r;
}

GuiVertex *Gui::triangle(u32 id, const GuiTriangle &t) {
    // Only an immediate GUI drops transparent shapes; others still get the record for this id.
    if (transparent(t.colour) && settings.immediate) return nullptr;
    GuiVertex *v = write_primitive(id, t.layer, 3, t.material);
    if (!v) return nullptr;
    for (u32 i = 0; i < 3; ++i)
        v[i] = {t.corners[i], {0, -1, 0}, t.colour, t.uv[i]};
    return v;
}

GuiVertex *Gui::write_rect(u32 id, const GuiRect &r, const Material *material, Vector2 a, Vector2 b) {
    if (transparent(r.colour) && settings.immediate) return nullptr;
    GuiVertex *v = write_primitive(id, r.layer, 6, material);
    if (!v) return nullptr;
    const float x0 = r.x, x1 = r.x + r.width, y0 = r.y, y1 = r.y + r.height, d = r.depth;
    // Two triangles; the texture's second axis runs against the GUI's y.
    const Vector3 p[6] = {{x0, d, y0}, {x1, d, y0}, {x0, d, y1}, {x0, d, y1}, {x1, d, y0}, {x1, d, y1}};
    const Vector2 uv[6] = {{a.x, b.y}, {b.x, b.y}, {a.x, a.y}, {a.x, a.y}, {b.x, b.y}, {b.x, a.y}};
    for (u32 i = 0; i < 6; ++i)
        v[i] = {p[i], {0, -1, 0}, r.colour, uv[i]};
    return v;
}

// Handles exactly the six vertices of write_rect, and lets its null through so that the 3D forms
// need no check.
GuiVertex *Gui::transformed(GuiVertex *v, const Matrix4x4 &m) {
    if (!v) return nullptr;
    for (u32 i = 0; i < 6; ++i) {
        const Vector3 p = v[i].position, n = v[i].normal;
        // Points are row vectors, so the translation is the matrix's fourth row; normals leave it
        // out.
        v[i].position = {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                         p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                         p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
        v[i].normal = {n.x * m.m[0][0] + n.y * m.m[1][0] + n.z * m.m[2][0],
                       n.x * m.m[0][1] + n.y * m.m[1][1] + n.z * m.m[2][1],
                       n.x * m.m[0][2] + n.y * m.m[1][2] + n.z * m.m[2][2]};
    }
    return v;
}

GuiVertex *Gui::rect(u32 id, const GuiRect &r) {
    return write_rect(id, r, nullptr, {0, 0}, {0, 0});
}

GuiVertex *Gui::rect_3d(u32 id, const GuiRect &r, const Matrix4x4 &m) {
    return transformed(rect(id, r), m);
}

GuiVertex *Gui::bitmap(u32 id, const GuiBitmap &b) {
    return write_rect(id, b.rect, b.material, b.a, b.b);
}

GuiVertex *Gui::bitmap_3d(u32 id, const GuiBitmap &b, const Matrix4x4 &m) {
    return transformed(bitmap(id, b), m);
}

GuiVertex *Gui::video(u32 id, const GuiVideo &v) {
    Material *m = v.bitmap.material;
    if (m) {
        static const IdString32 diffuse("diffuse_map"), normal("normal_map"), material_map("material_map");
        // A two-plane frame has its second plane at index 2, which therefore goes to normal_map
        // instead of material_map.
        const IdString32 slots[3] = {diffuse, v.three_textures ? normal : IdString32(),
                                     v.three_textures ? material_map : normal};
        // A null texture leaves the material's slot as it was. The textures are set even if bitmap
        // then writes nothing for a transparent colour.
        for (u32 i = 0; i < 3; ++i)
            if (v.textures[i] && slots[i].id()) m->set_texture(slots[i].id(), v.textures[i]);
    }
    return bitmap(id, v.bitmap);
}

GuiVertex *Gui::video_3d(u32 id, const GuiVideo &v, const Matrix4x4 &m) {
    return transformed(video(id, v), m);
}

// A record with zero vertices stands for removal. It goes straight to write_primitive, past the
// transparency test that would drop it in an immediate GUI.
void Gui::destroy_primitive(u32 id) {
    write_primitive(id, 0, 0, nullptr);
}

void Gui::destroy_text(u32 id) {
    write_glyph_primitive(id, 0, nullptr, 0, nullptr, nullptr);
}

void Gui::move(const Matrix4x4 &pose, float x, float y) {
    // Stored before the write, so the new pose is kept even when no record can be sent.
    settings.pose = pose;
    settings.position = {x, y};
    GuiMoveRecord *r = static_cast<GuiMoveRecord *>(write(GUI_MOVE, sizeof(GuiMoveRecord), 8));
    if (r) *r = {gui_class(), reference.id, settings};
}

void Gui::set_hidden(u32 value) {
    // Repeating the current value sends nothing.
    if (value == hidden) return;
    hidden = value;
    GuiVisibilityRecord *r =
        static_cast<GuiVisibilityRecord *>(write(GUI_VISIBILITY, sizeof(GuiVisibilityRecord), 4));
    if (r) *r = {gui_class(), reference.id, value};
}

void Gui::destroy() {
    GuiMaterialMap **maps[2] = {&settings.loaded_materials, &settings.set_materials};
    for (GuiMaterialMap **map : maps) {
        if (!*map) continue;
        for (GuiMaterialEntry &e : **map) {
            // The twin goes first, because its reference is read from the material that is freed
            // next. Materials that were not registered have no twin to destroy.
            if (proxy && e.material->reference.id != RenderObjectReference::NOT_REGISTERED)
                proxy->destroy_object(e.material->reference);
            Material::destroy(*allocator, e.material);
        }
        // Nulling the pointer makes a second call harmless, as happens when the destructor follows
        // an explicit destroy.
        make_delete(*allocator, *map);
        *map = nullptr;
    }
}

} // namespace tarrowen
