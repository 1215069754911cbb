/*
 * Checks how a shader pass's stage bindings become a root signature record and how passes share
 * those records. Each test fills a PassRecords, hands its list to alloc_shader, then follows the
 * pass's root_signature index into the context's root_signatures array to read slots or reference
 * counts. Shaders are given back with dealloc, and the sharing test depends on the order in which
 * that happens.
 */
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "d3d12_render_device/device_fixture.h"
#include "d3d12_render_device/pass_records.h"
#include "d3d12_render_device/shader/d3d12_root_signature.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"

#include <vector>

namespace tarrowen {

// Found by argument lookup from the comparisons below.
inline bool operator==(const d3d12_binding_slot &a, const d3d12_binding_slot &b) {
    return a.stage == b.stage && a.kind == b.kind && a.parameter == b.parameter;
}

namespace {

using test::PassRecords;
using Stage = ShaderPassProgram::Stage;
using Slot = d3d12_binding_slot;

class RootSignatureTest : public test::D3D12DeviceFixture {
protected:
    d3d12_resource_context &context() { return *device->resources; }
    RenderResource shader() {
        // The handle packs the resource type from bit 26 upwards and a running index below it, so
        // two calls in one test cannot yield the same handle.
        return {RenderResource::SHADER, (u32(RenderResource::SHADER) << 26) | next_index++};
    }
    D3D12ShaderPass &pass(const RenderResource &s, u32 i) {
        // The handle is turned into a slot by entry() and is no index by itself. The shader must
        // be allocated already, since the record is dereferenced.
        d3d12_shader_object &o = *context().shaders.records[context().entry(s.handle)];
        return *static_cast<D3D12ShaderPass *>(o.passes[i]);
    }
    const d3d12_root_signature &record(const D3D12ShaderPass &p) {
        // Must not be called for a record whose last pass has gone, because its entry is then
        // null.
        return *context().root_signatures[p.root_signature];
    }
    u32 next_index = 5000;
};

TEST_F(RootSignatureTest, root_constant_buffers_come_first_then_tables_by_stage) {
    struct Case {
        const char *what;
        void (*fill)(PassRecords &, ShaderPassProgram &);
        // Expected root parameters in order. In these lists the third number of a slot equals its
        // position, counted across stages and not restarted for each.
        std::vector<Slot> slots;
    };
    const Case cases[] = {
        {"no bindings",
         [](PassRecords &r, ShaderPassProgram &p) {
             r.stage(p, Stage::STAGE_VERTEX);
             r.stage(p, Stage::STAGE_PIXEL);
         },
         {}},
        {"registers 0 and 1 are root descriptors, the third buffer a table",
         [](PassRecords &r, ShaderPassProgram &p) {
             ShaderStageProgram &vs = r.stage(p, Stage::STAGE_VERTEX);
             PassRecords::constant_buffer(vs, 1, 0);
             PassRecords::constant_buffer(vs, 2, 7); // tabled, from register 2 on whatever its own
             // Added after the tabled buffer, yet its register 1 makes it a root descriptor, so it
             // is expected ahead of the table.
             PassRecords::constant_buffer(vs, 3, 1);
         },
         {{0, Slot::ROOT_CBV, 0}, {0, Slot::ROOT_CBV, 1}, {0, Slot::CBV_TABLE, 2}}},
        {"tables of every stage follow all root descriptors",
         [](PassRecords &r, ShaderPassProgram &p) {
             ShaderStageProgram &vs = r.stage(p, Stage::STAGE_VERTEX);
             PassRecords::resource(vs.resources, 1, 0);
             ShaderStageProgram &ps = r.stage(p, Stage::STAGE_PIXEL);
             // Takes parameter 0 although the vertex stage's resource was added earlier.
             PassRecords::constant_buffer(ps, 1, 0);
             PassRecords::resource(ps.resources, 2, 0);
             // Adds no slot of its own: both pixel resources are covered by the one SRV_TABLE at
             // parameter 2.
             PassRecords::resource(ps.resources, 3, 1);
             PassRecords::resource(ps.unordered_accesses, 4, 0);
             ps.samplers.push_back({{5, 0, 0}});
         },
         {{1, Slot::ROOT_CBV, 0},
          {0, Slot::SRV_TABLE, 1},
          {1, Slot::SRV_TABLE, 2},
          {1, Slot::SAMPLER_TABLE, 3},
          {1, Slot::UAV_TABLE, 4}}},
    };
    for (const Case &c : cases) {
        PassRecords r;
        c.fill(r, r.pass());
        const RenderResource s = shader();
        context().alloc_shader(s, r.list(), 1);
        const D3D12ShaderPass &p = pass(s, 0);
        EXPECT_TRUE(p.usable) << c.what;
        ASSERT_NE(record(p).root_signature, nullptr) << c.what;
        EXPECT_EQ(std::vector<Slot>(record(p).slots.begin(), record(p).slots.end()), c.slots) << c.what;
        context().dealloc(s);
    }
}

TEST_F(RootSignatureTest, equal_counts_share_a_record_until_the_last_pass_goes) {
    // Each call appends one more pass to r, so a ends up with two passes and b with one.
    auto layout = [](PassRecords &r, u32 reg) {
        ShaderPassProgram &p = r.pass();
        PassRecords::constant_buffer(r.stage(p, Stage::STAGE_VERTEX), 1, reg);
        r.stage(p, Stage::STAGE_PIXEL);
    };
    // Different registers, same counts: one key.
    PassRecords a, b;
    layout(a, 0);
    layout(a, 1);
    layout(b, 5);
    EXPECT_EQ(root_signature_key(*a.passes[0]), root_signature_key(*b.passes[0]));
    const RenderResource sa = shader(), sb = shader();
    context().alloc_shader(sa, a.list(), 1);
    context().alloc_shader(sb, b.list(), 2);
    const u32 index = pass(sa, 0).root_signature;
    EXPECT_EQ(pass(sa, 1).root_signature, index);
    EXPECT_EQ(pass(sb, 0).root_signature, index);
    EXPECT_EQ(record(pass(sa, 0)).references, 3u);

    context().dealloc(sa);
    // Releasing sa drops the references of both its passes, 3 - 2 = 1, and sb's pass keeps the
    // record alive.
    EXPECT_EQ(context().root_signatures[index]->references, 1u);
    context().dealloc(sb);
    // The entry is set to null and stays in the array, so indices held by other passes keep their
    // meaning.
    EXPECT_EQ(context().root_signatures[index], nullptr);

    // A new layout goes to the end, not into the freed entry.
    PassRecords c;
    ShaderPassProgram &p = c.pass();
    ShaderStageProgram &vs = c.stage(p, Stage::STAGE_VERTEX);
    // Five resources and no constant buffer, so the counts differ from the layout above and no
    // existing record of this test fits.
    for (u32 i = 0; i < 5; ++i)
        PassRecords::resource(vs.resources, i, i);
    // Read before the allocation, as the size at this moment is the index the appended record must
    // get.
    const u32 size = context().root_signatures.size();
    const RenderResource sc = shader();
    context().alloc_shader(sc, c.list(), 3);
    EXPECT_EQ(pass(sc, 0).root_signature, size);
    EXPECT_EQ(context().root_signatures[index], nullptr);
    context().dealloc(sc);
}

} // namespace
} // namespace tarrowen
