/*
 * Writes compiled shader libraries and groups in memory, reads them back through the resource load
 * functions and takes groups online and offline. The fixture's map stands in for the resource
 * manager: the loader's lookup hook searches it by type and name, and the fixture destroys what it
 * holds. Going online drops the programs of the other backend and registers the library's shaders
 * and selections with the shader manager, where the has_ helpers look for them. A library has to
 * be in the map before a group that names it goes online.
 */
#include "render_config_fixture.h"

#include "application/rendering/shader_library.h"
#include "engine/renderer/resources/shader_manager.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "game_data/shader_library_writer.h"
#include "support/crash_capture.h"

#include <gmock/gmock.h>
#include <map>

namespace tarrowen::test {
using namespace game_data;
namespace {

// Shaders and selections go by 32-bit ids, while libraries and groups are found by 64-bit ones.
u32 name_id(const char *name) {
    return IdString32(name).id();
}

// Loaded libraries and groups by name; the loader finds them here instead of in a resource manager.
class ShaderLibraryTest : public RenderConfigTest {
protected:
    ShaderLibraryTest() {
        config = ConfigText("layer_configs = { main = [{ name = \"gbuffer\" }] }");
        start();
        load(RenderInterface::CONFIG_FIRST_LOAD);
        // The hook has no captures; the fixture comes in as self, which is lookup_user below. A
        // name that is not in the map gives null.
        loader().lookup = [](void *self, IdString64 type, IdString64 name) -> void * {
            auto &resources = static_cast<ShaderLibraryTest *>(self)->resources;
            auto it = resources.find({type.id(), name.id()});
            return it == resources.end() ? nullptr : it->second;
        };
        loader().lookup_user = this;
    }
    ~ShaderLibraryTest() override {
        for (auto &[key, data] : resources) {
            Allocator &a = memory_globals::default_allocator();
            // The map holds untyped pointers, so the type half of the key decides which destroy
            // function fits. The allocator matches the one used in read().
            if (key.first == IdString64("shader_library").id())
                shader_library::destroy_library(nullptr, data, a, nullptr);
            else
                shader_library::destroy_group(nullptr, data, a, nullptr);
        }
    }
    ShaderLibraryLoader &loader() { return *ri->shader_libraries; }

    // The caller owns the result. Unless add() puts it into the map, the test has to destroy it
    // itself.
    void *read(bool group, const std::vector<u8> &bytes, const char *name) {
        Allocator &a = memory_globals::default_allocator();
        SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(a, bytes.data(), u32(bytes.size()));
        InputArchive archive(buffer, 0, bytes.size(), a);
        buffer.release();
        const IdString64 id(name);
        return group ? shader_library::load_group(nullptr, &id, archive, a, nullptr)
                     : shader_library::load_library(nullptr, &id, archive, a, nullptr);
    }
    // Use a name once for each type: a second add would overwrite the pointer without destroying
    // the first object.
    void add(bool group, const std::vector<u8> &bytes, const char *name) {
        resources[{IdString64(group ? "shader_library_group" : "shader_library").id(),
                   IdString64(name).id()}] = read(group, bytes, name);
    }
    // A library with shaders "a" (Direct3D 12) and "old" (Direct3D 11) and one selection of "a".
    ShaderLibraryWriter library(u32 selection) {
        ShaderLibraryWriter w;
        // "old" and its program set come first, so "a" can reach index 0 only after the entries of
        // the other backend are dropped.
        w.templates = {{name_id("old"), {{}}, 0, 0}, {name_id("a"), {{}}, 0, 1}};
        w.sets = {{{{{}}, {{}}}, 0}, {{{{}}}, 1}};
        w.selections = {{selection, {{0, 1, {{name_id("a"), ShaderLibraryWriter::constant_program(true)}}}}}};
        return w;
    }
    bool has_shader(const char *name) {
        for (const ShaderManager::ShaderEntry &e : ri->shader_manager->shaders)
            if (e.name == name_id(name)) return true;
        return false;
    }
    // A selection is registered as a shader template under the selection's own id, so the
    // templates are searched here.
    bool has_selection(u32 id) {
        for (const ShaderManager::TemplateEntry &e : ri->shader_manager->templates)
            if (e.name == id) return true;
        return false;
    }

    // Keyed by type id, then name id, so a library and a group may share a name.
    std::map<std::pair<u64, u64>, void *> resources;
};

TEST_F(ShaderLibraryTest, ReadsTemplatesSelectionsAndProgramSetsOfEveryBackend) {
    add(false, library(5).write_library(), "lib");
    const ShaderLibrary &l = *static_cast<ShaderLibrary *>(resources.begin()->second);
    // Reading keeps both backends; the cut to one happens when a group goes online.
    ASSERT_EQ(l.templates.size(), 2u);
    ASSERT_EQ(l.program_sets.size(), 2u);
    ASSERT_EQ(l.selections.size(), 1u);
    EXPECT_EQ(l.selections[0].name, 5u);
    ASSERT_EQ(l.selections[0].entry_count, 1u);
    const ShaderTemplateOption &o = l.selections[0].entries[0].options[0];
    EXPECT_EQ(o.shader, name_id("a"));
    EXPECT_EQ(o.has_program, 1u);
    EXPECT_EQ(memcmp(o.program, ShaderLibraryWriter::constant_program(true).data(), o.program_size), 0);

    EXPECT_EQ(read(true, {}, "empty"), nullptr) << "an empty group has no object";
}

TEST_F(ShaderLibraryTest, AnotherVersionInEitherTypeIsTheLibraryVersionError) {
    ShaderLibraryWriter w = library(5);
    // One below the version the engine wants, which is enough to be refused.
    w.version = 75;
    for (bool group : {false, true}) {
        CrashCapture crash;
        crash.exit_code_of(
            [&] { read(group, group ? ShaderLibraryWriter::group({1}, 75) : w.write_library(), "lib"); });
        ASSERT_FALSE(crash.reports.empty());
        EXPECT_THAT(crash.reports[0].message,
                    testing::HasSubstr("compiled `shader_library` data. The engine wants "
                                       "version `76`,\nbut found version `75`"));
    }
}

TEST_F(ShaderLibraryTest, AGroupGoesOnlineOnceReloadsAndGoesOffline) {
    add(false, library(5).write_library(), "lib");
    add(true, ShaderLibraryWriter::group({IdString64("lib").id()}), "group");
    add(true, ShaderLibraryWriter::group({IdString64("lib").id()}), "group2");

    loader().take_lib_offline(IdString64("group")); // not online: nothing
    loader().take_lib_online(IdString64("group"), *ri->layer_manager);
    const ShaderLibrary &l =
        *static_cast<ShaderLibrary *>(resources[{IdString64("shader_library").id(), IdString64("lib").id()}]);
    ASSERT_EQ(l.templates.size(), 1u) << "the other backend's template is gone";
    // The template must point into the set that is left, now at index 0, and not to where its
    // programs were before the cut.
    EXPECT_EQ(l.templates[0]->programs, l.program_sets[0]->lists[0]);
    EXPECT_TRUE(has_shader("a"));
    EXPECT_TRUE(has_selection(5));

    // Online again under a replaced group object: one entry, the new pointer.
    ShaderLibraryGroup *before = loader().online[0].group;
    void *replacement = read(true, ShaderLibraryWriter::group({IdString64("lib").id()}), "group");
    // The map now owns the new group and replacement holds the old one. The loader still points to
    // the old group, so it must live until the next call has exchanged the pointer.
    std::swap(resources[{IdString64("shader_library_group").id(), IdString64("group").id()}], replacement);
    loader().take_lib_online(IdString64("group"), *ri->layer_manager);
    ASSERT_EQ(loader().online.size(), 1u);
    EXPECT_NE(loader().online[0].group, before);
    // The old group is no longer in the map, so the fixture's destructor would not reach it.
    shader_library::destroy_group(nullptr, replacement, memory_globals::default_allocator(), nullptr);
    // This group names the same library, so two online entries now share it.
    loader().take_lib_online(IdString64("group2"), *ri->layer_manager);
    ASSERT_EQ(loader().online.size(), 2u);
    // Entries are kept sorted by name id, not by the order in which they went online.
    EXPECT_LT(loader().online[0].name, loader().online[1].name);
    loader().take_lib_offline(IdString64("group2"));
    loader().take_lib_offline(IdString64("group"));

    // The library was cut to one backend the first time, so this also covers going online again
    // with data that is already reduced.
    loader().take_lib_online(IdString64("group"), *ri->layer_manager);
    loader().reload_lib(IdString64("group"));
    EXPECT_TRUE(has_shader("a"));
    EXPECT_TRUE(has_selection(5));
    loader().take_lib_offline(IdString64("group"));
    EXPECT_TRUE(loader().online.empty());
    EXPECT_FALSE(has_selection(5));
}

} // namespace
} // namespace tarrowen::test
