/*
 * Runs the shader manager against a recording device: registering shaders by name, sharing
 * constant buffers, filling default data, choosing templates, and giving instances their data
 * blocks. Shaders and their tables are built by hand, so offsets in the checks can be worked out
 * from the numbers in TestShader. Condition programs decide which option of a template applies,
 * and an instance then holds a reference to the shader of each filled slot. References must return
 * in the reverse direction: instances first, then templates and shaders, then the manager, and
 * last the context it releases GPU resources through.
 */
#include "condition_program_writer.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/scene/material.h"
#include "engine/scene/render_material.h"
#include "foundation/config/global_allocators.h"
#include "foundation/utility/id_string.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"
#include "support/recording_render_device.h"
#include "support/resource_records.h"
#include "support/test_allocator.h"

#include <cstring>
#include <gmock/gmock.h>
#include <memory>
#include <string>
#include <vector>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using Decl = ShaderVariableDeclaration;
using P = ConditionProgramWriter;

u32 id(const char *name) {
    return IdString32(name).id();
}

std::vector<float> floats(const u8 *p, u32 n) {
    std::vector<float> out(n);
    memcpy(out.data(), p, 4 * n);
    return out;
}

// Copies the binding out of the raw data bytes, so it needs no alignment there and stays readable
// after the data is gone.
ConstantBufferDescription binding_at(const u8 *data, u32 offset) {
    ConstantBufferDescription d;
    memcpy(&d, data + offset, sizeof d);
    return d;
}

// A shader described by hand. Slots: "material" (kind 0) at 0, "global" (kind 1, shared) at 24,
// "diffuse" (kind 3) at 48, "extra" (kind 2) at 56; the material block lies at 80 (64 bytes), the
// extra block at 144 (32 bytes); 176 bytes of data.
struct TestShader {
    enum : u32 { MATERIAL_BLOCK = 80, EXTRA_BLOCK = 144, DATA_SIZE = 176 };

    // The description keeps pointers to the variable vectors of this object, so these must not
    // grow or move once the body has run.
    TestShader(Allocator &a, const char *name, std::vector<Decl> material_variables = {},
               std::vector<Decl> extra_variables = {})
        : material(std::move(material_variables)), extra(std::move(extra_variables)), description(a) {
        global = {{SHADER_MATRIX4X4, 1, id("view"), 0, 0}};
        description.name = id(name);
        for (const ShaderResourceContext &c :
             {ShaderResourceContext{id("material"), 0, 0, 0}, ShaderResourceContext{id("global"), 1, 24, 0},
              ShaderResourceContext{id("diffuse"), 3, 48, 0}, ShaderResourceContext{id("extra"), 2, 56, 0}})
            description.contexts.push_back(c);
        // The buffers follow the order of the contexts that have one: material, global, extra;
        // "diffuse" has none. The global buffer has base offset 0 because its values lie in the
        // shared buffer and not in the shader's own data.
        description.buffers.push_back({material.data(), u32(material.size()), 64, MATERIAL_BLOCK});
        description.buffers.push_back({global.data(), u32(global.size()), 64, 0});
        description.buffers.push_back({extra.data(), u32(extra.size()), 32, EXTRA_BLOCK});
        description.data_size = DATA_SIZE;
    }
    // A copy's description would still point at the variables of the original.
    TestShader(const TestShader &) = delete;

    // Declared before the description, which points into them.
    std::vector<Decl> material, global, extra;
    ShaderDescription description;
};

// A default-value table: n = 1 unread record, then the entries, then the values.
struct DefaultTable {
    struct Value {
        u32 name, type;
        std::vector<float> value;
    };
    explicit DefaultTable(const std::vector<Value> &values) {
        // Values start behind 8 bytes of counts, one record of 16 bytes and 12 bytes for each
        // entry. Two entries put the first value at 8 + 16 + 24 = 48; if it has four floats, the
        // next one starts at 64.
        const u32 first_value = 8 + 16 + 12 * u32(values.size());
        words = {1, u32(values.size()), 0, 0, 0, 0};
        std::vector<float> data;
        for (const Value &v : values) {
            // The offset is taken before the floats are appended, so it marks where this entry's
            // value begins.
            words.insert(words.end(), {v.name, v.type, u32(first_value + 4 * data.size())});
            data.insert(data.end(), v.value.begin(), v.value.end());
        }
        // Copies the bits of each float unchanged into the table of words.
        for (float f : data) {
            u32 w;
            memcpy(&w, &f, 4);
            words.push_back(w);
        }
    }
    // Points into words, so the table has to outlive the call that reads it.
    ShaderDefaultValues values() const { return {words.data(), u32(4 * words.size())}; }
    std::vector<u32> words;
};

class ShaderManagerTest : public WithGlobalAllocators {
protected:
    // The manager gets the allocator "backing" for itself, which lets a test check its memory
    // apart from that of the shaders and the device.
    ShaderManagerTest() : device(allocator) {
        render_globals::init(allocator);
        context = device.allocate_resource_context(false);
        manager = std::make_unique<ShaderManager>(backing);
        manager->set_context_callbacks(callbacks());
    }
    // The manager goes first, since it may still release shaders through the context. Then the
    // context can return to its device.
    ~ShaderManagerTest() override {
        manager.reset();
        device.release_resource_context(context, false);
        render_globals::shutdown();
    }

    // The manager calls back through plain function pointers, so the lambdas capture nothing and
    // get the fixture as their first argument. The two counters show whether contexts are given
    // back as often as they are taken.
    ShaderContextCallbacks callbacks() {
        return {
            this,
            [](void *self) {
                ++static_cast<ShaderManagerTest *>(self)->acquired;
                return static_cast<ShaderManagerTest *>(self)->context;
            },
            [](void *self, RenderResourceContext *) { ++static_cast<ShaderManagerTest *>(self)->released; }};
    }
    void add(TestShader &s, ShaderDefaultValues defaults = {nullptr, 0}) {
        manager->add_shader(s.description, s.description.name, defaults, callbacks());
    }
    void remove(TestShader &s) { manager->remove_shaders(&s.description, 1, context); }
    // The pointer leads into the manager's array, so fetch it again after shaders are added or
    // removed.
    const ShaderManager::ShaderEntry *entry(const char *name) {
        for (const ShaderManager::ShaderEntry &e : manager->shaders)
            if (e.name == id(name)) return &e;
        return nullptr;
    }
    // An unregistered shader counts as 0, so tests need not tell the two apart.
    u32 references(const char *name) {
        const ShaderManager::ShaderEntry *e = entry(name);
        return e ? e->references : 0;
    }

    // First among the members, so both allocators are still there when the device and the manager
    // are destroyed.
    TestAllocator allocator, backing;
    RecordingRenderDevice device;
    RenderResourceContext *context;
    std::unique_ptr<ShaderManager> manager;
    u32 acquired = 0, released = 0;
};

TEST_F(ShaderManagerTest, AShaderIsCountedByNameAndDestroyedWithItsLastReference) {
    TestShader s(allocator, "lit");
    // Set to something other than 0, so that a field left out of the copy would be noticed.
    s.description.pass_key_mode = 1;
    add(s);
    add(s);
    ASSERT_EQ(manager->shaders.size(), 1u);
    EXPECT_EQ(references("lit"), 2u);
    // Both adds take a context and give it back, also the one that finds the name registered.
    EXPECT_EQ(acquired, 2u);
    EXPECT_EQ(released, 2u);
    // Taken after the second add, as that one gave the shader a new resource.
    const u32 handle = manager->shaders[0].shader->resource.handle;
    // The shader's copy of the description keeps how draw keys pick its passes.
    EXPECT_EQ(manager->shaders[0].shader->description.pass_key_mode, s.description.pass_key_mode);
    // The second add replaces the render resources: shader and shared buffer go and come back.
    EXPECT_THAT(kinds_of(*context), ElementsAre(RESOURCE_ALLOC_CONSTANT_BUFFER, RESOURCE_ALLOC_SHADER,
                                                RESOURCE_DEALLOC_SHADER, RESOURCE_DEALLOC_CONSTANT_BUFFER,
                                                RESOURCE_ALLOC_CONSTANT_BUFFER, RESOURCE_ALLOC_SHADER));

    remove(s);
    EXPECT_EQ(references("lit"), 1u);
    EXPECT_EQ(kinds_of(*context).size(), 6u) << "nothing released while a reference is left";
    remove(s);
    EXPECT_TRUE(manager->shaders.empty());
    const std::vector<ResourceRecord> r = records_of(*context);
    ASSERT_EQ(r.size(), 8u);
    // With the last reference the shared buffer goes before the shader, the other way round than
    // when an add replaces them.
    EXPECT_EQ(r[6].kind, u32(RESOURCE_DEALLOC_CONSTANT_BUFFER));
    EXPECT_EQ(r[7].kind, u32(RESOURCE_DEALLOC_SHADER));
    // The record holds the handle 4 bytes in; it must be the one from the second add.
    EXPECT_EQ(r[7].at<u32>(4), handle);
    EXPECT_TRUE(manager->shared_buffers.empty());
}

TEST_F(ShaderManagerTest, ShadersShareConstantBuffersOfOneName) {
    TestShader a(allocator, "a"), b(allocator, "b");
    add(a);
    // Both shaders declare a "global" context of kind 1, and the name is what joins them on one
    // buffer.
    add(b);
    ASSERT_EQ(manager->shared_buffers.size(), 1u);
    const ShaderManager::SharedBuffer &shared = manager->shared_buffers[0];
    EXPECT_EQ(shared.name, id("global"));
    EXPECT_EQ(shared.references, 2u);
    EXPECT_EQ(shared.size, 64u);
    EXPECT_THAT(kinds_of(*context),
                ElementsAre(RESOURCE_ALLOC_CONSTANT_BUFFER, RESOURCE_ALLOC_SHADER, RESOURCE_ALLOC_SHADER));
    for (const TestShader *s : {&a, &b}) {
        // The shared binding sits in the caller's table and in the shader's copy.
        const ConstantBufferDescription &d = s->description.bindings[1];
        EXPECT_EQ(d.resource.type, u32(RenderResource::CONSTANT_BUFFER));
        EXPECT_EQ(d.resource.handle, shared.binding.resource.handle);
        EXPECT_EQ(d.data, shared.binding.data);
        // Index 1 is the global buffer in the order of TestShader; its data pointer is the same in
        // both shaders.
        EXPECT_EQ(entry(s == &a ? "a" : "b")->shader->description.bindings[1].data, shared.binding.data);
    }

    remove(a);
    EXPECT_EQ(manager->shared_buffers[0].references, 1u);
    remove(b);
    EXPECT_TRUE(manager->shared_buffers.empty());
    const std::vector<ResourceRecord> r = records_of(*context);
    // Three allocations, then the shader of "a", then the shared buffer and the shader of "b".
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[4].kind, u32(RESOURCE_DEALLOC_CONSTANT_BUFFER)) << "only when the last user goes";
    EXPECT_EQ(r[3].kind, u32(RESOURCE_DEALLOC_SHADER));
}

TEST_F(ShaderManagerTest, DefaultDataHoldsBlockBindingsAndTheTableValuesAtEveryLocation) {
    // "tint" lives in both own buffers; one entry per type 1-4 writes 4 x type bytes there.
    for (u32 type = 0; type <= 5; ++type) {
        SCOPED_TRACE(type);
        // "tint" is at offset 16 of the material buffer and at 0 of the extra one, that is at
        // bytes 96 and 144 of the data.
        TestShader s(allocator, "lit", {{SHADER_VECTOR4, 1, id("tint"), 16, 0}},
                     {{SHADER_VECTOR4, 1, id("tint"), 0, 0}});
        // "absent" is declared by no buffer, so its default has to be skipped without harm.
        const DefaultTable table({{id("tint"), type, {1, 2, 3, 4}}, {id("absent"), 1, {9}}});
        add(s, table.values());
        const u8 *data = entry("lit")->shader->default_data;
        ASSERT_NE(data, nullptr);
        // Slots 0 and 56 belong to the shader's own blocks. The slot at 24 is left out, because it
        // refers to the shared buffer.
        for (const auto &[slot, block, size] : {std::tuple{0u, u32(TestShader::MATERIAL_BLOCK), 64u},
                                                std::tuple{56u, u32(TestShader::EXTRA_BLOCK), 32u}}) {
            const ConstantBufferDescription d = binding_at(data, slot);
            EXPECT_EQ(d.resource.type, u32(RenderResource::CONSTANT_BUFFER));
            EXPECT_EQ(d.resource.handle, 0xFFFFFFFFu);
            // The data field of an own block holds its offset within the shader's data, such as
            // 80, and not an address.
            EXPECT_EQ(reinterpret_cast<u64>(d.data), block);
            EXPECT_EQ(d.size, size);
            EXPECT_EQ(d.reserved, 0u);
        }
        // Types 0 and 5 lie outside the valid range and write nothing.
        const u32 written = type >= 1 && type <= 4 ? type : 0;
        std::vector<float> want = {1, 2, 3, 4};
        // The rest keeps the zeros of the default data: type 2 gives {1, 2, 0, 0}.
        for (u32 i = written; i < 4; ++i)
            want[i] = 0;
        EXPECT_EQ(floats(data + TestShader::MATERIAL_BLOCK + 16, 4), want);
        EXPECT_EQ(floats(data + TestShader::EXTRA_BLOCK, 4), want);
        // Removing the shader makes the next round build the default data from scratch under the
        // same name.
        remove(s);
    }
}

TEST_F(ShaderManagerTest, DamagedDescriptionsAndDefaultTablesAreFatalNamingTheShader) {
    // The damage just crosses a limit. A block at 160 with 32 bytes ends at 192 of 176, a vector4
    // at 60 ends at 76 of 64, and a slot 4 bytes before the end has no room for its contents.
    struct Case {
        const char *what;
        void (*damage)(TestShader &s);
        std::vector<u32> table; // empty: a valid table
    } cases[] = {
        {"slot past the data",
         [](TestShader &s) { s.description.contexts[2].offset = TestShader::DATA_SIZE - 4; },
         {}},
        {"block past the data", [](TestShader &s) { s.description.buffers[2].base_offset = 160; }, {}},
        {"variable past its buffer", [](TestShader &s) { s.material[0].offset = 60; }, {}},
        {"array past its buffer",
         [](TestShader &s) {
             // Five scalars 16 bytes apart put the last one at byte 64, exactly where the 64-byte
             // buffer ends.
             s.material[0] = {SHADER_FIRST_ARRAY + SHADER_SCALAR, 5, id("tint"), 0, 16};
         },
         {}},
        {"unknown class", [](TestShader &s) { s.material[0].klass = 12; }, {}},
        {"invalid context kind", [](TestShader &s) { s.description.contexts[2].kind = 8; }, {}},
        {"buffers without contexts", [](TestShader &s) { s.description.contexts.pop_back(); }, {}},
        {"table count past its end", [](TestShader &) {}, {0, 2, 1, 1, 0}},
        {"table value past its end", [](TestShader &) {}, {0, 1, id("tint"), 4, 20}},
        {"value larger than the data left",
         [](TestShader &s) {
             // A vector4 default for a scalar four bytes before the end of the data.
             s.extra = {{SHADER_SCALAR, 1, id("tint"), 28, 0}};
             // Assigning the vector gave it other storage, so the pointer and the count in the
             // description have to follow.
             s.description.buffers[2].variables = s.extra.data();
             s.description.buffers[2].count = 1;
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestShader s(allocator, "broken", {{SHADER_VECTOR4, 1, id("tint"), 0, 0}});
        c.damage(s);
        // Kept in a variable because the defaults below point into it.
        const DefaultTable valid({{id("tint"), 4, {1, 2, 3, 4}}});
        ShaderDefaultValues defaults = valid.values();
        // Both damaged tables are 20 bytes long. A count of 2 would need 8 + 2 * 12 = 32 bytes,
        // and a value at offset 20 starts right at the end.
        if (!c.table.empty()) defaults = {c.table.data(), u32(4 * c.table.size())};
        CrashCapture crash;
        crash.exit_code_of([&] { add(s, defaults); });
        ASSERT_FALSE(crash.reports.empty());
        // The message has the name in its id form, as the manager knows no text for it.
        EXPECT_THAT(crash.reports[0].message, HasSubstr(IdString32("broken").to_string()));
        // A failed add must leave no half-built entry behind.
        EXPECT_TRUE(manager->shaders.empty());
    }
}

// Load-time choice between alternative templates.
TEST_F(ShaderManagerTest, TheFirstTemplateWhoseOptionsHoldIsRegistered) {
    TestShader a_shader(allocator, "a_shader"), b_off(allocator, "b_off"), b_on(allocator, "b_on"),
        b_broken(allocator, "b_broken");
    // Two complete programs with the constant results 0 and 1.
    const std::vector<u8> no = P().push(0).end().bytes(), yes = P().push(1).end().bytes();
    const std::vector<u8> malformed = {1, 0};
    const ShaderTemplateOption a_options[] = {{id("a_shader"), 1, no.data(), u32(no.size())}};
    const ShaderTemplateOption b_options[] = {{id("b_off"), 1, no.data(), u32(no.size())},
                                              {id("b_on"), 1, yes.data(), u32(yes.size())},
                                              {id("b_broken"), 1, malformed.data(), u32(malformed.size())},
                                              {id("not_given"), 0, nullptr, 0}};
    // Both templates have a single context with the same name, which is why one context name is
    // left at the end.
    const ShaderTemplateEntry a_entry = {id("default"), a_options, 1},
                              b_entry = {id("default"), b_options, 4};
    const ShaderTemplateDescription alternatives[] = {{id("a"), &a_entry, 1}, {id("b"), &b_entry, 1}};
    // Only "a" is registered beforehand, to show that a template that loses gives up an earlier
    // reference.
    manager->register_template(alternatives[0]);

    ShaderDescription descriptions[] = {a_shader.description, b_off.description, b_on.description,
                                        b_broken.description};
    // The one option of "a" yields 0, so the choice moves on to "b", where "b_on" yields 1.
    // Descriptions are given for all four shaders, but those whose option fails are not
    // registered.
    manager->add_shaders_from_templates(alternatives, 2, descriptions, nullptr, 4, callbacks());

    ASSERT_EQ(manager->templates.size(), 1u) << "a's reference was released";
    EXPECT_EQ(manager->templates[0].name, id("b"));
    EXPECT_EQ(manager->templates[0].references, 1u);
    EXPECT_EQ(references("b_on"), 1u);
    EXPECT_EQ(references("b_broken"), 1u) << "an error status counts as holding at load";
    EXPECT_EQ(entry("b_off"), nullptr);
    EXPECT_EQ(entry("a_shader"), nullptr);
    const Array<ShaderObject *> &lists = *manager->templates[0].shader_lists;
    ASSERT_EQ(lists.size(), 4u);
    // The list has one place for each option, and a place stays null if its shader failed the test
    // or, like "not_given", came without a description. The index of an option is thereby kept.
    EXPECT_EQ(lists[0], nullptr);
    EXPECT_EQ(lists[1], entry("b_on")->shader);
    EXPECT_EQ(lists[3], nullptr);
    EXPECT_THAT(std::vector<u32>(manager->context_names.begin(), manager->context_names.end()),
                ElementsAre(id("default")));
    // Takes the full list again, including the two shaders that were never registered; these are
    // passed over.
    manager->remove_shaders(descriptions, 4, context);
    manager->release_template(id("b"));
}

TEST_F(ShaderManagerTest, FindingAnUnregisteredTemplateWarnsAndChangesNothing) {
    CapturedLog log;
    ShaderInstance instance(allocator);
    // An unknown template gives false before the scope is needed, which is why null will do here.
    EXPECT_FALSE(manager->find(id("nothing"), instance, nullptr));
    EXPECT_TRUE(log.contains(std::string("[Shaders] Can't find shader: `") +
                             IdString32("nothing").to_string() + "`"));
    // The instance stays as it was built, so a caller can go on using or releasing it.
    EXPECT_EQ(instance.state, u32(ShaderInstance::EMPTY));
    EXPECT_EQ(instance.manager, nullptr);
    EXPECT_TRUE(instance.slots.empty());
}

TEST_F(ShaderManagerTest, ShadersLeftAtDestructionAreReportedAndFreed) {
    TestShader s(allocator, "leaky");
    add(s);
    {
        CapturedLog log;
        // The fixture's destructor resets the pointer once more, which does nothing on an empty
        // one.
        manager.reset();
        EXPECT_TRUE(log.contains(std::string("[Shaders] Memory leaks in Shader Manager! 1 shaders were not "
                                             "released.\nShaders: \n") +
                                 IdString32("leaky").to_string() + ", refcount: 1\n"));
    }
    // The manager returned all it had taken, the leftover shader included.
    EXPECT_TRUE(backing.blocks.empty());
    // The GPU resource is released as well, through the context from the callbacks set in the
    // fixture. That is why the context has to outlive the manager.
    EXPECT_EQ(kinds_of(*context).back(), u32(RESOURCE_DEALLOC_SHADER));
}

TEST_F(ShaderManagerTest, DataBlocksReturnToTheirSizeClass) {
    ShaderDataPool &pool = manager->pool;
    ShaderDataBlock *small = pool.allocate(100);
    ShaderDataBlock *large = pool.allocate(2000);
    // A fresh block comes without memory, whatever size was asked for. The caller attaches data
    // and capacity, as the next lines do.
    EXPECT_EQ(small->capacity, 0u);
    EXPECT_EQ(pool.live, 2u);
    small->capacity = 512;
    // Comes from the manager, because the manager is what frees it later.
    small->data = static_cast<u8 *>(manager->allocate(512, 16).pointer);
    large->capacity = 2048;
    large->data = static_cast<u8 *>(manager->allocate(2048, 16).pointer);

    manager->release_data_block(nullptr, small);
    // The capacity stored in the block picks the list, not the size of the first request, which
    // was 100.
    EXPECT_EQ(pool.free_lists[1].size(), 1u) << "512 goes back to the 512 class";
    manager->release_data_block(nullptr, large);
    EXPECT_EQ(pool.free_count, 1u) << "2048 is freed, not pooled";
    EXPECT_EQ(pool.live, 0u);
    // 300 bytes are served from the 512 class, so the pooled block comes back together with its
    // memory.
    EXPECT_EQ(pool.allocate(300), small);
    EXPECT_EQ(pool.reused, 1u);
    manager->release_data_block(nullptr, small);
    // Null is allowed, as a slot without a shader has no block to release.
    manager->release_data_block(nullptr, nullptr);
}

// Instances over one context "default" whose options choose "x" when flag() is 1, else "y".
class ShaderInstanceTest : public ShaderManagerTest {
protected:
    // The two shaders differ where it matters: "tint" has another offset, and "gloss" is a scalar
    // in both buffers of x but a vector3 in y. The function entry keeps the address of flag, so a
    // test changes the outcome of a condition by assigning to it.
    ShaderInstanceTest()
        : x(allocator, "x", {{SHADER_VECTOR4, 1, id("tint"), 0, 0}, {SHADER_SCALAR, 1, id("gloss"), 16, 0}},
            {{SHADER_SCALAR, 1, id("gloss"), 0, 0}, {SHADER_FIRST_ARRAY, 3, id("weights"), 4, 4}}),
          y(allocator, "y", {{SHADER_VECTOR4, 1, id("tint"), 32, 0}, {SHADER_VECTOR3, 1, id("gloss"), 0, 0}}),
          flag_entry{id("flag"), [](const u32 *, u32, void *v) { return *static_cast<u32 *>(v); }, &flag},
          scope{&flag_entry, 1, nullptr} {
        // One reference each belongs to the fixture, so 1 is the resting count in the tests below.
        add(x);
        add(y);
        // Pushes the id of "flag" and calls it without arguments, so the result of the program is
        // the current value of flag.
        program = P().push_constant(id("flag")).call(0).end().bytes();
    }
    // The instance gives up its shader reference first, so the shaders then go with the fixture's
    // own reference.
    ~ShaderInstanceTest() override {
        ShaderInstance::release(instance);
        for (const char *t : registered)
            manager->release_template(id(t));
        remove(x);
        remove(y);
    }

    // The options are gone when this returns, so the manager has to copy what it keeps. The name
    // is remembered as a pointer and must be a string that lives as long as the test.
    void register_template(const char *name, std::vector<ShaderTemplateOption> options) {
        const ShaderTemplateEntry e = {id("default"), options.data(), u32(options.size())};
        manager->register_template({id(name), &e, 1});
        registered.push_back(name);
    }
    ShaderTemplateOption when_flag(const char *shader) {
        // Points into the fixture's program, which is not changed after the constructor.
        return {id(shader), 1, program.data(), u32(program.size())};
    }
    // Valid while the slot has a block. Call it again after a find, which may have given the slot
    // another one.
    const u8 *data() const { return instance.slots[0].block->data; }

    TestShader x, y;
    u32 flag = 1;
    ConditionFunctionEntry flag_entry;
    ConditionFunctionTable scope;
    std::vector<u8> program;
    std::vector<const char *> registered;
    ShaderInstance instance{allocator};
};

TEST_F(ShaderInstanceTest, OptionsChooseTheSlotsShader) {
    struct Case {
        const char *what;
        std::vector<ShaderTemplateOption> options;
        u32 flag;
        const char *chosen; // null: the slot stays empty
    };
    const Case cases[] = {
        {"no program always holds", {{id("y"), 0, nullptr, 0}}, 0, "y"},
        {"flag 1 holds", {when_flag("x"), {id("y"), 0, nullptr, 0}}, 1, "x"},
        {"only a value of exactly 1 holds", {when_flag("x"), {id("y"), 0, nullptr, 0}}, 2, "y"},
        {"nothing holds", {when_flag("x")}, 0, nullptr},
        {"a holding option without a registered shader", {{id("unknown"), 0, nullptr, 0}}, 1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ShaderInstance i(allocator);
        // The description of the case doubles as the template's name, so the names must differ.
        register_template(c.what, c.options);
        flag = c.flag;
        // True says that the template exists; whether a slot got a shader is a separate matter, as
        // the last two cases show.
        EXPECT_TRUE(manager->find(id(c.what), i, &scope));
        EXPECT_EQ(i.state, u32(ShaderInstance::INSTANTIATED));
        // A slot is there for the context even when it stays empty.
        ASSERT_EQ(i.slots.size(), 1u);
        if (c.chosen) {
            EXPECT_EQ(i.slots[0].shader, entry(c.chosen)->shader);
            // One reference from the fixture and one from the slot.
            EXPECT_EQ(references(c.chosen), 2u);
            ASSERT_NE(i.slots[0].block, nullptr);
            // The data needs 176 bytes, but the block has the capacity of its size class.
            EXPECT_GE(i.slots[0].block->capacity, 512u);
        } else {
            EXPECT_EQ(i.slots[0].shader, nullptr);
            EXPECT_EQ(i.slots[0].block, nullptr);
        }
        ShaderInstance::release(i);
        EXPECT_EQ(i.state, u32(ShaderInstance::RELEASED));
        // Both shaders are back at the one reference of the fixture.
        EXPECT_EQ(references("x") + references("y"), 2u);
    }
    EXPECT_EQ(manager->pool.live, 0u);
}

TEST_F(ShaderInstanceTest, ReinstantiatingCarriesValuesAndMovesReferences) {
    register_template("m", {when_flag("x"), {id("y"), 0, nullptr, 0}});
    ASSERT_TRUE(manager->find(id("m"), instance, &scope));
    instance.set_vector4(id("tint"), {1, 2, 3, 4});
    instance.set_scalar(id("gloss"), 7);
    EXPECT_EQ(references("x"), 2u);

    flag = 0; // a setting changed: "y" now
    // A second find on a live instance evaluates the options again and exchanges the shader in
    // place.
    ASSERT_TRUE(manager->find(id("m"), instance, &scope));
    EXPECT_EQ(instance.slots[0].shader, entry("y")->shader);
    EXPECT_EQ(references("x"), 1u);
    EXPECT_EQ(references("y"), 2u);
    // Found by name and class: the value moves from offset 0 in x to offset 32 in y.
    EXPECT_EQ(floats(data() + TestShader::MATERIAL_BLOCK + 32, 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(floats(data() + TestShader::MATERIAL_BLOCK, 3), (std::vector<float>{0, 0, 0}))
        << "a gloss of another class is not carried";
    const ConstantBufferDescription own = binding_at(data(), 0);
    // The bindings come from the new shader's defaults and are not carried over with the values.
    EXPECT_EQ(reinterpret_cast<u64>(own.data), u64(TestShader::MATERIAL_BLOCK));
    EXPECT_EQ(binding_at(data(), 24).data, manager->shared_buffers[0].binding.data);

    register_template("only_x", {when_flag("x")});
    // The flag is still 0 and there is no second option, so the slot empties and its reference and
    // block are returned.
    ASSERT_TRUE(manager->find(id("only_x"), instance, &scope));
    EXPECT_EQ(instance.slots[0].shader, nullptr) << "no option holds any more";
    EXPECT_EQ(references("y"), 1u);
    EXPECT_EQ(manager->pool.live, 0u);

    ShaderInstance empty(allocator);
    ShaderInstance::release(empty);
    EXPECT_EQ(empty.state, u32(ShaderInstance::EMPTY)) << "releasing an empty instance does nothing";
}

TEST_F(ShaderInstanceTest, SettersWriteEveryLocationOfTheName) {
    register_template("m", {when_flag("x")});
    ASSERT_TRUE(manager->find(id("m"), instance, &scope));
    // "gloss" is at 80 + 16 = 96 in the material block and at 144 in the extra one; one call
    // writes both.
    instance.set_scalar(id("gloss"), 5);
    EXPECT_EQ(floats(data() + TestShader::MATERIAL_BLOCK + 16, 1)[0], 5.0f);
    EXPECT_EQ(floats(data() + TestShader::EXTRA_BLOCK, 1)[0], 5.0f) << "the second buffer's gloss too";
    // A name the shader does not have is ignored, as a setter goes to whatever shader the slots
    // happen to hold.
    instance.set_vector4(id("unknown"), {9, 9, 9, 9});

    instance.set_array_scalar(id("weights"), 2, 8);
    {
        CapturedLog log;
        // Index 3 is one past the three elements, so the write is dropped with a warning.
        instance.set_array_scalar(id("weights"), 3, 9);
        EXPECT_TRUE(log.contains("[Shaders]"));
    }
    // The weights start at 144 + 4. The fourth float read here lies behind the array and must not
    // have taken the 9.
    EXPECT_EQ(floats(data() + TestShader::EXTRA_BLOCK + 4, 4), (std::vector<float>{0, 0, 8, 0}));

    const ShaderVariableLocation l = shader_helper::find_variable(id("gloss"), *instance.slots[0].block);
    // There is room for four offsets, and unused ones are filled with 0xFFFFFFFF.
    EXPECT_THAT(l.offsets, ElementsAre(TestShader::MATERIAL_BLOCK + 16, TestShader::EXTRA_BLOCK, 0xFFFFFFFF,
                                       0xFFFFFFFF));
    EXPECT_EQ(l.klass, u16(SHADER_SCALAR));
    // A name that is not found is reported by class 12, which is no valid class, so check the
    // class before using the offsets.
    EXPECT_EQ(shader_helper::find_variable(id("nothing"), *instance.slots[0].block).klass, 12);
}

TEST_F(ShaderInstanceTest, MatricesGoInTransposedAndVector3sComeOutOfTheFirstSlot) {
    TestShader m(allocator, "m_shader", {{SHADER_MATRIX4X4, 1, id("xf"), 0, 0}});
    add(m);
    const ShaderTemplateOption options[] = {{id("y"), 0, nullptr, 0}};
    const ShaderTemplateOption m_options[] = {{id("m_shader"), 0, nullptr, 0}};
    // Two contexts give two slots with different shaders, so that a setter or getter has to search
    // across slots.
    const ShaderTemplateEntry entries[] = {{id("first"), m_options, 1}, {id("second"), options, 1}};
    manager->register_template({id("two"), entries, 2});
    registered.push_back("two");
    ASSERT_TRUE(manager->find(id("two"), instance, &scope));
    ASSERT_EQ(instance.slots.size(), 2u) << "first, second";

    const Matrix4x4 a = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
    instance.set_matrix4x4(id("xf"), a);
    // The rows of the matrix come out as columns: the second float is 5, the start of the second
    // row.
    EXPECT_EQ(floats(instance.slots[0].block->data + TestShader::MATERIAL_BLOCK, 16),
              (std::vector<float>{1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}));

    // "gloss" is declared by the shader of the second slot alone, so the getter has to move on
    // from the first.
    instance.set_vector3(id("gloss"), {1, 2, 3});
    Vector3 v = {};
    EXPECT_TRUE(instance.get_vector3(id("gloss"), v));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.z, 3.0f);
    // The class has to match as well as the name; the value is not converted.
    EXPECT_FALSE(instance.get_vector3(id("tint"), v)) << "tint is a vector4";
    // The shader m is local to this test. The instance's reference and then the shader have to go
    // before it is destroyed.
    ShaderInstance::release(instance);
    remove(m);
}

TEST(ShaderPopulateTest, AnUnknownResourceKindIsFatal) {
    const ShaderResourceContext contexts[] = {{id("odd"), 8, 0, 0}};
    u8 a[8] = {}, b[8] = {};
    // Both blocks list the same context, so the slot is matched by name and the copy gets as far
    // as its kind.
    ShaderDataBlock to = {contexts, 1, a, 8, 0, nullptr}, from = {contexts, 1, b, 8, 0, nullptr};
    CrashCapture crash;
    crash.exit_code_of([&] { populate(to, from); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_EQ(crash.reports[0].kind, 1u);
    EXPECT_THAT(crash.reports[0].message, HasSubstr("Unknown ShaderResource"));
}

// A material's template defaults reach its instance by name: scalar to vector4 types, only the
// first element; a condition-functions record without a template resolves and keeps the values.
TEST_F(ShaderInstanceTest, MaterialTemplateDefaultsAreSetByNameOnTheResolvedShader) {
    register_template("m", {{id("x"), 0, nullptr, 0}});
    MaterialTemplate t(allocator);
    // Links the material to the template "m" by id, and through it to the shader x.
    t.shader32 = id("m");
    t.variables.push_back({3, 1, id("tint"), 0, 0});
    // Declares two elements at byte 16, the numbers 5 and 6, of which just the 5 is to be applied.
    t.variables.push_back({0, 2, id("gloss"), 16, 0});
    t.variables.push_back({4, 1, id("tint"), 24, 0}); // matrices are not applied
    // Six floats for the first two variables and sixteen nines for the matrix. The matrix also
    // goes by the name "tint", so a 9 in the block would show that it was applied.
    const float values[22] = {1, 2, 3, 4, 5, 6, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    t.values.resize(sizeof values);
    memcpy(t.values.data(), values, sizeof values);
    Material material(allocator, nullptr);
    material.material_template = &t;
    material.shader = t.shader();
    RenderMaterial *m = make_new<RenderMaterial>(allocator, allocator, material, manager.get());
    ASSERT_EQ(m->instance.state, u32(ShaderInstance::INSTANTIATED));
    ASSERT_NE(m->instance.slots[0].block, nullptr);
    const u8 *block = m->instance.slots[0].block->data;
    // In the material block "gloss" follows directly after "tint", so the five floats read both at
    // once.
    EXPECT_EQ(floats(block + TestShader::MATERIAL_BLOCK, 5), (std::vector<float>{1, 2, 3, 4, 5}));
    EXPECT_EQ(floats(block + TestShader::EXTRA_BLOCK, 1)[0], 5.0f);

    // Differs from the default 5, so that a value kept can be told from a default set again.
    m->instance.set_scalar(id("gloss"), 7);
    // Laid out by hand the way apply_record reads it: four words, the function table, then the
    // template, which is null here.
    struct {
        u32 class_id, object, keep, unused;
        ConditionFunctionTable head;
        const MaterialTemplate *material_template;
    } record = {0, 0, 0, 0, {nullptr, 0, nullptr}, nullptr};
    RenderMaterial::apply_record(*m, Material::SET_CONDITION_FUNCTIONS, &record, manager.get());
    // Without a template in the record the material keeps the shader it had and resolves it again.
    EXPECT_EQ(m->shader, id("m"));
    EXPECT_EQ(floats(m->instance.slots[0].block->data + TestShader::MATERIAL_BLOCK + 16, 1)[0], 7.0f);
    // The material's instance holds a reference to x, which has to be returned before the fixture
    // removes its shaders.
    make_delete(allocator, m);
}

} // namespace
} // namespace tarrowen::test
