/*
 * Turns a compiled glyph font into one memory block plus two textures decoded from it, and takes
 * them apart again. Loading reads the block, has glyph_font_fault check it, and only then uses the
 * header's sizes to allocate and fill the curve and band texels. Render resources are requested
 * last, after the final check of the data, so the failure paths have just memory to free. The
 * font's header points into the block, so the block lives exactly as long as the font.
 */
#include "application/gui/glyph_font.h"
#include "application/gui/glyph_font_check.h"
#include "engine/renderer/resources/dds_image.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/resources/texture_description.h"
#include "foundation/io/input_archive.h"
#include "foundation/utility/assert.h"

#include <cstring>

namespace tarrowen {

namespace {

// Zeroed, so the texture, block and header pointers stay null until load sets them.
GlyphFont *new_glyph_font(Allocator &a) {
    GlyphFont *font = static_cast<GlyphFont *>(a.allocate(sizeof(GlyphFont), 8).pointer);
    TW_ASSERT(font, "Out of memory for a glyph font");
    memset(font, 0, sizeof *font);
    return font;
}

// One 2D level whose texels the font owns, freed on unload.
TextureDescription *new_glyph_texture(Allocator &a, const GlyphTextureData &d, u32 format, u64 name) {
    TextureDescription *t = make_new<TextureDescription>(a, a);
    t->format = format;
    t->image_kind = IMAGE_KIND_2D;
    t->width = d.width;
    t->height = d.height;
    t->layers = 1;
    t->mip_levels = 1;
    t->name = name;
    // Widened to 64 bits before multiplying; fill_texture computes the same product and writes up
    // to that many bytes here.
    const u64 bytes = u64(d.width) * d.height * GLYPH_TEXEL_BYTES;
    void *texels = a.allocate(bytes, 4).pointer;
    TW_ASSERT(texels, "Out of memory for a glyph font's %u x %u texels", d.width, d.height);
    t->surfaces.push_back(texels);
    return t;
}

void free_glyph_texture(Allocator &a, TextureDescription *t) {
    if (!t) return;
    // The surfaces hold the texel buffers as const pointers, so they are freed one by one before
    // the description that lists them.
    for (const void *texels : t->surfaces)
        a.deallocate(const_cast<void *>(texels));
    texture_description::destroy(a, t);
}

void free_glyph_font(Allocator &a, GlyphFont *font) {
    free_glyph_texture(a, font->curve);
    free_glyph_texture(a, font->band);
    a.deallocate(font->block);
    a.deallocate(font);
}

u8 *texels_of(TextureDescription *t) {
    return static_cast<u8 *>(const_cast<void *>(t->surfaces[0]));
}

// Does not return: callers free what they hold before calling it.
[[noreturn]] void corrupt_glyph_font(IdString64 name, const char *fault) {
    TW_ERROR("Corrupt resource: the compiled `slug` data of `%s` %s", name.to_string(), fault);
}

} // namespace

void *GlyphFont::load(void *, const IdString64 *name_pointer, InputArchive &archive, Allocator &a,
                      void *context) {
    const IdString64 name = name_pointer ? *name_pointer : IdString64();
    const u64 size = archive.remaining();
    // The read below takes a 32-bit length, so a larger size would be cut off by the cast.
    if (size > ~u32(0)) corrupt_glyph_font(name, "is too large");
    // Also keeps the subtraction of the resource header's size below from wrapping around.
    if (size < GLYPH_FONT_RESOURCE_HEADER_BYTES + sizeof(GlyphFontHeader))
        corrupt_glyph_font(name, "ends inside its header");
    u8 *block = static_cast<u8 *>(a.allocate(size, 4).pointer);
    TW_ASSERT(block, "Out of memory for glyph font `%s`", name.to_string());
    archive.read(block, u32(size));
    const u8 *data = block + GLYPH_FONT_RESOURCE_HEADER_BYTES;
    if (const char *fault = glyph_font_fault(data, size - GLYPH_FONT_RESOURCE_HEADER_BYTES, a)) {
        a.deallocate(block);
        corrupt_glyph_font(name, fault);
    }

    GlyphFont *font = new_glyph_font(a);
    font->block = block;
    font->header = reinterpret_cast<const GlyphFontHeader *>(data);
    font->font_key = IdString32(name).id();
    font->curve = new_glyph_texture(a, font->header->textures[GlyphFontHeader::CURVE],
                                    GLYPH_CURVE_TEXTURE_FORMAT, name.id());
    font->band = new_glyph_texture(a, font->header->textures[GlyphFontHeader::BAND],
                                   GLYPH_BAND_TEXTURE_FORMAT, name.id());
    // With no scratch row passed, plane-split texels go through the shared row and its lock.
    if (const char *fault =
            fill_textures(font->header, texels_of(font->curve), texels_of(font->band), nullptr)) {
        // The fault text is a string literal, so it is still valid once the font is gone.
        free_glyph_font(a, font);
        corrupt_glyph_font(name, fault);
    }
    if (RenderResourceContext *rc = static_cast<RenderResourceContext *>(context)) {
        rc->alloc(&font->curve->resource);
        rc->alloc(&font->band->resource);
    }
    return font;
}

void GlyphFont::unload(void *, void *object, Allocator &a, void *context) {
    GlyphFont *font = static_cast<GlyphFont *>(object);
    if (!font) return;
    RenderResourceContext *rc = static_cast<RenderResourceContext *>(context);
    // The resource handle lies inside the texture description, so it must be released before
    // free_glyph_font destroys that.
    if (rc && font->curve) rc->dealloc(&font->curve->resource);
    if (rc && font->band) rc->dealloc(&font->band->resource);
    free_glyph_font(a, font);
}

void *GlyphFont::load_empty(void *, const IdString64 *, InputArchive &, Allocator &a, void *) {
    return new_glyph_font(a);
}

void GlyphFont::unload_empty(void *, void *font, Allocator &a, void *) {
    // A font from load_empty owns nothing beyond its own struct.
    a.deallocate(font);
}

} // namespace tarrowen
