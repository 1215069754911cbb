/*
 * Checks fence, barrier and copy actions at two stages: configuration text parsed into Action
 * entries, and those actions rendered into command records. The first fixture calls the parser
 * directly and compares fields and log messages. The second registers the types, sets up a device
 * and named resources, sends a modifier through the generator and decodes the bytes it left in the
 * command stream. Decoded records keep pointers into the fixture's current render context, so they
 * are good only until the next run.
 */
#include "application/rendering/resource_generator/resource_generator.h"
#include "d3d12_render_device/device/d3d12_modifier_types.h"
#include "d3d12_render_device/device/d3d12_recording_state.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "engine/renderer/device/command_stream.h"
#include "engine/renderer/render_config_text.h"
#include "engine/renderer/resources/resource_set.h"
#include "foundation/utility/id_string.h"
#include "support/captured_log.h"

#include <gmock/gmock.h>
#include <string>
#include <vector>

namespace tarrowen {
namespace {

using namespace d3d12_modifier_types;
using testing::HasSubstr;

// Has to exist before the parse or run whose messages are checked.
struct ActionLog final : test::CapturedLog {};

class GpuActionsParseTest : public test::WithRenderConfig {
protected:
    // The entries of one type parsed from "actions = [ ... ]".
    std::vector<Action> parse_actions(const char *type, const std::string &actions) {
        test::ConfigText text("actions = [" + actions + "]");
        Actions parsed(memory_globals::default_allocator());
        parse(type, parsed, text.root());
        // Copied out, because the parsed array ends with this call.
        return std::vector<Action>(parsed.begin(), parsed.end());
    }
    // Parsed names are kept as 32-bit hashes, so expected names go through the same hash.
    static u32 id(const char *name) { return IdString32(name).id(); }
};

TEST_F(GpuActionsParseTest, each_type_reads_its_keys_from_the_tables) {
    struct Case {
        const char *type, *action;
        // Queue numbers depend on the type: "compute" is 1 for a fence and 2 for a copy, where
        // "graphics" is 1. A missing or unknown queue gives 0 without breaking the action. States
        // and flags are or-ed together: copy_dest 0x400 with generic_read 0xAC3 makes 0xEC3. In
        // the first case "write" wins over "wait", so one name is counted and not two; "flush"
        // likewise wins over "transition".
        u32 kind, queue, states, flags, names;
    } cases[] = {
        {"fence_control", "{ write = [\"a\"], wait = [\"b\", \"c\"], queue = \"dma\" }", FENCE_WRITE, 2, 0, 0,
         1},
        {"fence_control", "{ wait = [\"a\", \"b\"], queue = \"compute\" }", FENCE_WAIT, 1, 0, 0, 2},
        {"fence_control", "{ write = [\"a\"], queue = \"elsewhere\" }", FENCE_WRITE, 0, 0, 0, 1},
        {"resource_barrier", "{ transition = [\"a\"], flush = true }", FLUSH, 0, 0, 0, 1},
        {"resource_barrier", "{ transition = [\"a\"], states = [\"copy_dest\", \"generic_read\"] }",
         TRANSITION, 0, 0xEC3, 0, 1},
        {"resource_barrier", "{ transition = [\"a\"], flags = [\"begin\", \"end\"] }", TRANSITION, 0, 0, 3,
         1},
        {"d3d12_copy_control", "{ source = \"a\", dest = \"b\", queue = \"compute\" }", COPY, 2, 0, 0, 0},
        {"d3d12_copy_control", "{ source = \"a\", dest = \"b\", queue = \"graphics\" }", COPY, 1, 0, 0, 0},
        {"d3d12_copy_control", "{ source = \"a\", dest = \"b\" }", COPY, 0, 0, 0, 0},
        {"d3d12_copy_control",
         "{ source = \"a\", dest = \"b\", flags = [\"buffer_region\", \"resummarize_htile\"] }", COPY, 0, 0,
         0xC, 0},
        {"d3d12_copy_control", "{ source = \"a\", flags = [\"resolve_source\"] }", COPY, 0, 0, 0x10, 0},
    };
    for (const Case &c : cases) {
        const std::vector<Action> a = parse_actions(c.type, c.action);
        ASSERT_EQ(a.size(), 1u) << c.action;
        EXPECT_FALSE(a[0].broken) << c.action;
        EXPECT_EQ(a[0].kind, c.kind) << c.action;
        EXPECT_EQ(a[0].queue, c.queue) << c.action;
        EXPECT_EQ(a[0].states, c.states) << c.action;
        EXPECT_EQ(a[0].flags, c.flags) << c.action;
        // A copy's source and destination have fields of their own and are not counted as names.
        EXPECT_EQ(a[0].name_count, c.names) << c.action;
    }
    // Names in order; a copy's source and destination; an element that is no object keeps the defaults.
    const std::vector<Action> fences = parse_actions("fence_control", "{ wait = [\"x\", \"y\"] }");
    EXPECT_EQ(fences[0].names[0], id("x"));
    EXPECT_EQ(fences[0].names[1], id("y"));
    // The number still takes up an entry, so later actions keep their positions.
    const std::vector<Action> numbers = parse_actions("fence_control", "5");
    ASSERT_EQ(numbers.size(), 1u);
    EXPECT_EQ(numbers[0].kind, u32(NO_KIND));
    const std::vector<Action> copy =
        parse_actions("d3d12_copy_control", "{ source = \"s\", dest = \"d\", mips = [0, 2] }");
    EXPECT_EQ(copy[0].source, id("s"));
    EXPECT_EQ(copy[0].dest, id("d"));
    EXPECT_EQ(copy[0].mip_count, 2u);
    EXPECT_EQ(copy[0].mips[1], 2u);
}

// Two outcomes are told apart: a fault marks the action broken, while a list that is too long is
// only cut and its action stays usable. Both leave a message with the type and the action's index.
TEST_F(GpuActionsParseTest, faulty_actions_are_named_and_write_nothing_long_lists_are_clamped) {
    struct Case {
        const char *type, *action, *error;
        bool broken;
    } cases[] = {
        {"fence_control", "{ queue = \"dma\" }", "fence_control action 0: neither \"write\" nor \"wait\"",
         true},
        {"resource_barrier", "{ states = [\"common\"] }", "resource_barrier action 0: neither \"transition\"",
         true},
        {"resource_barrier", "{ transition = [\"a\"], states = [\"copy_dset\"] }",
         "resource_barrier action 0: \"copy_dset\" is no name of \"states\"", true},
        {"resource_barrier", "{ transition = [\"a\"], xbox_states = [\"nope\"] }",
         "\"nope\" is no name of \"xbox_states\"", true},
        {"resource_barrier", "{ transition = [\"a\"], flags = [\"middle\"] }",
         "\"middle\" is no name of \"flags\"", true},
        {"d3d12_copy_control", "{ dest = \"b\" }", "d3d12_copy_control action 0: no \"source\"", true},
        {"d3d12_copy_control", "{ source = \"a\" }", "neither \"dest\" nor the flag \"resolve_source\"",
         true},
        {"d3d12_copy_control", "{ source = \"a\", dest = \"b\", flags = [\"fast\"] }",
         "\"fast\" is no name of \"flags\"", true},
        {"fence_control", "{ write = [\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", \"i\"] }",
         "fence_control action 0: 9 names, only the first 8 are used", false},
        {"d3d12_copy_control",
         "{ source = \"a\", dest = \"b\", mips = [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16] }",
         "d3d12_copy_control action 0: 17 mips, only the first 16 are used", false},
    };
    for (const Case &c : cases) {
        // A fresh log for each case, so that a message from an earlier one cannot satisfy the
        // check.
        ActionLog log;
        const std::vector<Action> a = parse_actions(c.type, c.action);
        ASSERT_EQ(a.size(), 1u) << c.action;
        EXPECT_EQ(a[0].broken != 0, c.broken) << c.action;
        EXPECT_THAT(log.text, HasSubstr(c.error)) << c.action;
        // Nine names must come back as at most 8 and seventeen mips as at most 16, the limits of
        // an action's arrays.
        EXPECT_LE(a[0].name_count, u32(MAX_NAMES));
        EXPECT_LE(a[0].mip_count, u32(MAX_MIPS));
    }
}

// The three types as the generator runs them: registered, loaded from a modifier's configuration and
// rendered into a context against a resource table.
class GpuActionsRecordTest : public test::WithRenderConfig {
protected:
    // The modifier type table is initialised before the three types are registered in it. The
    // targets get handles with indices 700 to 702, which the tests look for in the records.
    void SetUp() override {
        Allocator &a = memory_globals::default_allocator();
        device = new D3D12RenderDevice(a, nullptr, nullptr);
        resource_generator::init_modifier_types(a);
        register_types();
        set = new RenderResourceSet(a);
        for (u32 i = 0; i < 3; ++i) {
            RenderTargetDescription t = {};
            init_render_target_description(t, RenderResource::RENDER_TARGET);
            t.resource.handle = (RenderResource::RENDER_TARGET << 26) | (700 + i);
            // The returned address is the description that copy records point to, so the tests
            // compare against these pointers. The set is given pointers too: the targets and the
            // fence must outlive its use.
            targets[i] = device->register_render_target(t);
        }
        set->set(IdString32("rt0"), &targets[0]->resource);
        set->set(IdString32("rt1"), &targets[1]->resource);
        set->set(IdString32("rt2"), &targets[2]->resource);
        fence = {RenderResource::DEVICE_FENCE, (11u << 26) | 42};
        set->set(IdString32("f"), &fence);
    }
    void TearDown() override {
        delete set;
        resource_generator::shutdown_modifier_types(memory_globals::default_allocator());
        delete device;
    }

    // words is a copy of the payload, but payload itself points into the stream of rc. The next
    // run() replaces rc and leaves it dangling.
    struct Record {
        u32 kind, size;
        std::vector<u32> words;
        const u8 *payload;
    };
    // The records a modifier of the type writes for "actions = [ ... ]".
    std::vector<Record> run(const char *type, const std::string &actions) {
        Allocator &a = memory_globals::default_allocator();
        test::ConfigText text("actions = [" + actions + "]");
        resource_generator::ExtensionModifier *m =
            resource_generator::create_extension_modifier(type, text.root(), nullptr, nullptr, a);
        EXPECT_NE(m, nullptr) << type;
        std::vector<Record> out;
        // The expectation above does not stop the function, so the null case needs its own exit.
        if (!m) return out;
        resource_generator::GeneratorContext context = {};
        context.device = device;
        context.resource_set = set;
        rc = std::make_unique<RenderContext>(a, nullptr);
        u32 order = 0;
        resource_generator::render_modifier(*m, *rc, 0, &order, context, 0);
        if (!rc->entries.empty()) {
            const CommandEntry &e = rc->entries[0];
            // All actions of a modifier are expected to share one entry, with their records one
            // after another.
            EXPECT_EQ(rc->entries.size(), 1u);
            for (u32 at = e.offset; at < e.offset + e.size;) {
                // A record begins with its kind, its total size and the offset of its payload, so
                // the payload's size is the second less the third.
                const u32 *h = reinterpret_cast<const u32 *>(rc->stream.data + at);
                const u8 *p = rc->stream.data + at + h[2];
                Record r = {h[0], h[1] - h[2], {}, p};
                for (u32 w = 0; w < r.size / 4; ++w)
                    r.words.push_back(reinterpret_cast<const u32 *>(p)[w]);
                out.push_back(r);
                // Records start on multiples of 4: one that begins at 0 with a size of 53 is
                // followed by one at 56.
                at = (at + h[1] + 3) & ~3u;
            }
        }
        // The modifier can go at this point, since the records live in rc and not in it.
        resource_generator::release_modifier(m, a, nullptr, nullptr, nullptr);
        return out;
    }

    D3D12RenderDevice *device = nullptr;
    RenderResourceSet *set = nullptr;
    RenderTargetDescription *targets[3] = {};
    RenderResource fence = {};
    std::unique_ptr<RenderContext> rc;
};

// Looks at the raw words, so a change to a payload's layout or to a record's number shows up here.
TEST_F(GpuActionsRecordTest, the_five_records_carry_their_kinds_sizes_and_handles_in_name_order) {
    const u32 rt = RenderResource::RENDER_TARGET << 26;
    const std::vector<Record> fences =
        run("fence_control",
            "{ write = [\"f\"], queue = \"compute\" }, { wait = [\"f\", \"rt1\"], queue = \"dma\" }");
    ASSERT_EQ(fences.size(), 2u);
    EXPECT_EQ(fences[0].kind, 29u);
    EXPECT_EQ(fences[1].kind, 30u);
    // Eight handle slots, then the count in word 8 and the queue in word 9: 10 x 4 = 40 bytes.
    // Unused slots do not shorten the record.
    EXPECT_EQ(fences[0].size, 40u);
    EXPECT_EQ(fences[0].words[0], fence.handle);
    EXPECT_EQ(fences[0].words[8], 1u);
    EXPECT_EQ(fences[0].words[9], 1u);
    EXPECT_EQ(fences[1].words[1], rt | 701);
    EXPECT_EQ(fences[1].words[8], 2u);
    EXPECT_EQ(fences[1].words[9], 2u);

    const std::vector<Record> barriers =
        run("resource_barrier",
            "{ transition = [\"rt2\", \"rt0\"], states = [\"copy_source\"], flags = [\"end\"] },"
            "{ flush = true }");
    ASSERT_EQ(barriers.size(), 2u);
    EXPECT_EQ(barriers[0].kind, 31u);
    // Twelve words: eight handles, the count, the states in word 9 and the flags in word 11. Here
    // 0x800 is the copy-source state and 2 the "end" flag. Naming rt2 before rt0 shows that the
    // order is kept and not sorted.
    EXPECT_EQ(barriers[0].size, 48u);
    EXPECT_EQ(barriers[0].words[0], rt | 702);
    EXPECT_EQ(barriers[0].words[1], rt | 700);
    EXPECT_EQ(barriers[0].words[8], 2u);
    EXPECT_EQ(barriers[0].words[9], 0x800u);
    EXPECT_EQ(barriers[0].words[11], 2u);
    EXPECT_EQ(barriers[1].kind, 32u);
    // A flush names nothing, yet takes a payload as large as a transition's, all zero.
    EXPECT_EQ(barriers[1].words, std::vector<u32>(12, 0));

    const std::vector<Record> copies =
        run("d3d12_copy_control", "{ source = \"rt0\", dest = \"rt1\", mips = [3], queue = \"graphics\" }");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].kind, 33u);
    EXPECT_EQ(copies[0].size, 96u);
    // The copy payload holds pointers to the two target descriptions, where the other records hold
    // handles, so it has to start on an 8-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copies[0].payload) % 8, 0u);
    const CopyPayload &c = *reinterpret_cast<const CopyPayload *>(copies[0].payload);
    EXPECT_EQ(c.source, targets[0]);
    EXPECT_EQ(c.dest, targets[1]);
    EXPECT_EQ(c.mip_count, 1u);
    EXPECT_EQ(c.mips[0], 3u);
    EXPECT_EQ(c.queue, 1u);
}

TEST_F(GpuActionsRecordTest, empty_lists_record_nothing_and_unknown_names_skip_their_action_once) {
    EXPECT_TRUE(run("fence_control", "").empty());
    // Not even an empty entry is left in the context, which differs from an entry without records.
    EXPECT_TRUE(rc->entries.empty());
    ActionLog log;
    // The missing name's action writes nothing; the next one still does.
    const std::vector<Record> r =
        run("resource_barrier",
            "{ transition = [\"rt0\", \"ghost\"] }, { transition = [\"rt1\"], states = [\"bogus\"] },"
            "{ transition = [\"rt1\"] }");
    // Only the third action is left. The first is dropped whole although rt0 exists, and the
    // second because its state name is unknown.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].words[0], (RenderResource::RENDER_TARGET << 26) | 701);
    EXPECT_THAT(log.text,
                HasSubstr("resource_barrier action 0: ghost is not a resource of the configuration"));
    // The fence is a known name but of the wrong type, which has a message of its own.
    EXPECT_TRUE(run("d3d12_copy_control", "{ source = \"f\", dest = \"rt1\" }").empty());
    EXPECT_THAT(log.text, HasSubstr("d3d12_copy_control action 0: f is not a render target"));
}

} // namespace
} // namespace tarrowen
