/*
 * Loads material blocks from bytes made by MaterialWriter and checks what is built in them, who
 * owns it and when it goes. The fixture starts a render interface, with or without rendering, and
 * then calls the load, resolve and destroy functions as a resource system would. A loaded block
 * keeps its header and data, with pointers to the created objects behind them. start_with must
 * come before loading, and a loaded block has to be destroyed while the interface still exists.
 */
#include "render_config_fixture.h"

#include "application/rendering/material_resource.h"
#include "application/rendering/shader_resource.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/scene/material.h"
#include "engine/scene/material_manager.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/resource/resource_manager.h"
#include "game_data/material_writer.h"
#include "game_data/shader_block_writer.h"
#include "support/crash_capture.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

u32 id32(const char *name) {
    return IdString32(name).id();
}

const char *const NAME = "materials/rock";

class MaterialResourceTest : public RenderConfigTest {
protected:
    void start_with(bool rendering) {
        config = ConfigText("compatible_with = \"d3d12\"");
        start(rendering);
        load(RenderInterface::CONFIG_FIRST_LOAD);
        // Fetched anew after each start, since a test may reset ri and start again. The resource
        // functions receive the address of this pointer.
        raw = ri.get();
    }
    // The block comes from the default allocator, and destroy passes the same one to free it.
    u8 *load_material(const std::vector<u8> &bytes) {
        Allocator &a = memory_globals::default_allocator();
        SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(a, bytes.data(), u32(bytes.size()));
        InputArchive archive(buffer, 0, bytes.size(), a);
        buffer.release();
        const IdString64 name(NAME);
        return static_cast<u8 *>(material_resource::load(&raw, &name, archive, a, nullptr));
    }
    void destroy(u8 *block) {
        material_resource::destroy(&raw, block, memory_globals::default_allocator(), nullptr);
    }
    // The block stores a pointer at this offset, not the object itself. It is copied out bytewise
    // because the block is plain bytes.
    template <typename T> static T *at(const u8 *block, u32 offset) {
        T *p;
        memcpy(&p, block + offset, sizeof p);
        return p;
    }
    // The smallest block used here: one template, one set and one record. Its compatible id is the
    // d3d12 that start_with writes into the configuration.
    static std::vector<u8> shader_block() {
        ShaderBlockWriter w;
        w.selection_id = id32("rock selection");
        w.compatible = {IdString64("d3d12").id()};
        w.templates = {{id32("rock"), {{}}, 0, 1}};
        w.sets = {{{{{}}}, 1}};
        w.records = {{0, 1, {{id32("rock"), {}}}}};
        return w.write();
    }

    RenderInterface *raw = nullptr;
};

TEST_F(MaterialResourceTest, ASingleMaterialKeepsItsObjectAtTheAlignedEndAndResolvesItsTextures) {
    start_with(true);
    MaterialWriter w;
    w.template_id = id32("stone");
    w.textures = {{id32("diffuse"), 0}, {id32("normal"), 0}};
    const std::vector<u8> bytes = w.write();
    u8 *block = load_material(bytes);
    u32 data_offset, data_size, shader_offset;
    // Header words: the data offset at 8, the data size at 12 and the shader block's offset at 16,
    // where 0xFFFFFFFF means there is none.
    memcpy(&data_offset, block + 8, 4);
    memcpy(&data_size, block + 12, 4);
    memcpy(&shader_offset, block + 16, 4);
    EXPECT_EQ(shader_offset, 0xFFFFFFFFu);
    const u32 end = data_offset + data_size; // no shader block: E is offset 8 + size 12
    // Rounded up to a multiple of 8 so that a pointer can be stored there: an end of 93 gives 96,
    // and 96 stays 96.
    EXPECT_EQ(material_resource::object_offset(block), (end + 7) & ~7u);
    Material &m = *at<Material>(block, (end + 7) & ~7u);
    EXPECT_EQ(m.tag, u32(Material::TYPE_TAG));
    EXPECT_EQ(m.resource_name, IdString64(NAME).id());
    ASSERT_NE(m.material_template, nullptr);
    EXPECT_EQ(m.material_template->shader32, id32("stone"));
    ASSERT_EQ(m.material_template->textures.size(), 2u);

    // Texture name 0 is no texture: a lookup of it would be the resource manager's fatal error.
    ResourceManager resources(nullptr, nullptr, memory_globals::default_allocator());
    const IdString64 name(NAME);
    material_resource::resolve(&raw, block, &name, &resources);
    EXPECT_EQ(m.shader, id32("stone"));
    ASSERT_EQ(m.textures.size(), 2u);
    EXPECT_EQ(m.textures[1].variable, id32("normal"));
    EXPECT_EQ(m.textures[1].texture, nullptr);
    destroy(block);
}

TEST_F(MaterialResourceTest, AMaterialSetBuildsItsSetAndNoDescription) {
    start_with(true);
    MaterialWriter w;
    // Kind 0 is a set: the same place in the block then holds a MaterialManager pointer, so the
    // kind decides the type it may be read as.
    w.kind = 0;
    w.set_stream = {0, 0, 0, 0};
    u8 *block = load_material(w.write());
    MaterialManager *set = at<MaterialManager>(block, material_resource::object_offset(block));
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->slots.empty());
    destroy(block);
}

TEST_F(MaterialResourceTest, AnEmbeddedShaderBlockIsNamedAfterTheMaterialAndRemovedWithoutFreeingItsData) {
    for (bool rendering : {true, false}) {
        SCOPED_TRACE(rendering);
        start_with(rendering);
        MaterialWriter w;
        w.template_id = id32("stone");
        w.template_name = IdString64("stone").id();
        w.shader_block = shader_block();
        w.padding = 4;
        u8 *block = load_material(w.write());
        const u32 object = material_resource::object_offset(block);
        const Material &m = *at<Material>(block, object);
        // The template was written with the name "stone", but with an embedded block the
        // material's own name takes over. shader() then returns the upper 32 bits of that 64-bit
        // id.
        EXPECT_EQ(m.material_template->shader64, IdString64(NAME).id());
        EXPECT_EQ(m.material_template->shader(), u32(IdString64(NAME).id() >> 32));
        // The shader resource's pointer follows the material's 8-byte pointer. It is null without
        // rendering, and destroy has to cope with both.
        ShaderResource *shaders = at<ShaderResource>(block, object + 8);
        if (rendering) {
            ASSERT_NE(shaders, nullptr);
            EXPECT_EQ(shaders->active, 1);
            EXPECT_EQ(ri->shader_manager->shaders.size(), 1u);
        } else {
            EXPECT_EQ(shaders, nullptr);
        }
        // The render thread frees the shader resource; the data stays the block's, freed after.
        destroy(block);
        // The removal is carried out on the render thread, so the manager is looked at only after
        // waiting for it.
        sync();
        EXPECT_TRUE(ri->shader_manager->shaders.empty());
        // The next round starts an interface in the other mode.
        ri.reset();
    }
}

TEST_F(MaterialResourceTest, AMaterialFromATemplateIsUnregisteredAndHoldsOneLock) {
    ResourceManager resources(nullptr, nullptr, memory_globals::default_allocator());
    Material source(memory_globals::default_allocator(), &resources);
    source.lock_key = 100;
    source.resource_name = IdString64(NAME).id();
    Material *copy = Material::create_from_template(memory_globals::default_allocator(), source);
    EXPECT_EQ(copy->locked, 1);
    EXPECT_EQ(copy->reference.registered(), nullptr);
    // This one lock belongs to the copy: destroying the copy leaves key 100 unlocked although the
    // source is still alive.
    EXPECT_EQ(resources.locks[100].count, 1u);
    Material::destroy(memory_globals::default_allocator(), copy);
    EXPECT_FALSE(resources.is_locked(100));
}

TEST_F(MaterialResourceTest, AHeaderPointingOutsideThePayloadIsFatalNamingTheMaterial) {
    start_with(true);
    // Each case overwrites one header word. 5000 bytes run past the payload, and an offset of 4
    // points into the header itself. The shader size is near the top of 32 bits, where adding an
    // offset of 64 would wrap to 48 and look small, so the check has to hold without such a sum.
    struct Case {
        const char *what;
        u32 offset, value;
        const char *message;
    } cases[] = {
        {"data size", 12, 5000, "the material data lies outside it"},
        {"data offset", 8, 4, "the material data lies outside it"},
        {"shader size", 20, 0xFFFFFFF0, "the shader block lies outside it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MaterialWriter w;
        w.shader_block = shader_block();
        std::vector<u8> bytes = w.write();
        memcpy(bytes.data() + c.offset, &c.value, 4);
        CrashCapture crash;
        // Loading ends in the fatal error, so there is no block to destroy. The capture is new for
        // each case, which makes reports[0] this case's own.
        crash.exit_code_of([&] { load_material(bytes); });
        ASSERT_FALSE(crash.reports.empty());
        EXPECT_THAT(crash.reports[0].message,
                    testing::HasSubstr(std::string("material ") + IdString64(NAME).to_string() +
                                       " is damaged: " + c.message));
    }
}

} // namespace
} // namespace tarrowen::test
