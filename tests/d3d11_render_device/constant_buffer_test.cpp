/*
 * Checks how the Direct3D 11 device creates and updates constant buffers and how its render
 * context binds shader resource views. The buffer tests allocate through the device, update
 * through the resource manager and read the bytes back through a staging copy, or make Map fail
 * and look at the crash report. The commit tests hand lists of views to the render context and
 * count the calls that reach the Direct3D context. What a commit sends depends on what was bound
 * before, so these counts rely on the fixture emptying the tables ahead of each test.
 */
#include "d3d11_render_device/d3d11_device_fixture.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"

#include <string>

namespace tarrowen::test {
namespace {

using D3D11ConstantBuffers = D3D11DeviceFixture;

// The size 36 is chosen because it is not a multiple of 16: a size rounded up to the next one
// would show as 48 in ByteWidth.
TEST_F(D3D11ConstantBuffers, a_buffer_has_its_exact_size_and_an_update_reaches_the_gpu) {
    ConstantBufferDescription d = cbuffer(handle(4, 30), 36);
    device->alloc(&d.resource);
    D3DConstantBuffer *record = device->resources->constant_buffer(d.resource.handle);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->resource->resource, nullptr);
    EXPECT_EQ(record->valid, 1);
    D3D11_BUFFER_DESC desc;
    static_cast<ID3D11Buffer *>(record->resource->resource)->GetDesc(&desc);
    EXPECT_EQ(desc.ByteWidth, 36u);
    // Dynamic usage with CPU write access is what Direct3D 11 asks of a buffer that is mapped with
    // discard, as the update does.
    EXPECT_EQ(desc.Usage, D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(desc.BindFlags, u32(D3D11_BIND_CONSTANT_BUFFER));
    EXPECT_EQ(desc.CPUAccessFlags, u32(D3D11_CPU_ACCESS_WRITE));

    u8 data[36];
    // Gives 1, 8, 15 and so on up to 35 * 7 + 1 = 246, which still fits a byte. The values are all
    // different and none is zero, so a shifted, short or missing copy shows up.
    for (u32 i = 0; i < 36; ++i)
        data[i] = u8(i * 7 + 1);
    device->resources->update(*device->render_context, d.resource, data);
    EXPECT_EQ(read_bytes(record->resource->resource), std::vector<u8>(data, data + 36));
    // Flips each bit, so no byte keeps its old value and leftovers of the first update cannot pass
    // for the second.
    for (u8 &b : data)
        b ^= 0xFF;
    device->resources->update(*device->render_context, d.resource, data); // a second discard map
    EXPECT_EQ(read_bytes(record->resource->resource), std::vector<u8>(data, data + 36));
    device->dealloc(&d.resource);
}

TEST_F(D3D11ConstantBuffers, a_failed_map_is_fatal_with_the_size_in_the_error_context) {
    ConstantBufferDescription d = cbuffer(handle(4, 31), 48);
    device->alloc(&d.resource);
    Allocator &a = memory_globals::default_allocator();
    // The thread may already have an error context. The test makes one only if there is none, and
    // at the end shuts down only the one it made.
    const bool own_context = !error_context::has_thread_error_context();
    if (own_context) error_context::make_thread_error_context(a);
    logging::add_error_decorator(error_context::print_error_context, nullptr);
    d3d11::fail_calls("Map", E_OUTOFMEMORY);
    u8 data[48] = {};
    CapturedLog log;
    {
        // The inner scope ends the crash capture before the test logs an error of its own below.
        CrashCapture crash;
        crash.exit_code_of([&] { device->resources->update(*device->render_context, d.resource, data); });
        ASSERT_EQ(crash.reports.size(), 1u);
        // The HRESULT is printed as an unsigned decimal: 2147942414 is 0x8007000E, the value of
        // E_OUTOFMEMORY.
        EXPECT_EQ(crash.reports[0].message, "Update CBuffer failed. HRESULT: 2147942414=E_OUTOFMEMORY");
        EXPECT_NE(crash.reports[0].details.find("`runtime/d3d11_render_device/d3d_shader:"),
                  std::string::npos);
        EXPECT_NE(crash.reports[0].details.find("`tarrowen::D3DConstantBufferManager::update_cbuffer`"),
                  std::string::npos);
    }
    // The entry is still on the thread's stack: an error logged now prints it.
    logging::log_error("test", "after the crash");
    // The crash left the update before it could take its entry off, so the test does it; a context
    // that existed before would otherwise keep the entry after this test.
    error_context::pop();
    logging::remove_error_decorator(error_context::print_error_context);
    if (own_context) error_context::shutdown_thread(a);
    EXPECT_TRUE(log.contains("size:\t48")) << log.text;
    device->dealloc(&d.resource);
}

// Three views of small buffers to commit.
struct Views {
    // Each buffer has 64 bytes, which at 4 bytes for an R32_FLOAT element gives the 16 elements of
    // its view.
    Views() {
        const D3D11_BUFFER_DESC desc = {64, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0, 0};
        for (ID3D11ShaderResourceView *&v : views) {
            ID3D11Buffer *b = nullptr;
            EXPECT_EQ(D3D11DeviceFixture::device->device->CreateBuffer(&desc, nullptr, &b), S_OK);
            D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
            view.Format = DXGI_FORMAT_R32_FLOAT;
            view.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
            view.Buffer.FirstElement = 0;
            view.Buffer.NumElements = 16;
            EXPECT_EQ(D3D11DeviceFixture::device->device->CreateShaderResourceView(b, &view, &v), S_OK);
            // The view holds its own reference to the buffer, so the destructor has only the views
            // to release.
            b->Release();
        }
    }
    ~Views() {
        for (ID3D11ShaderResourceView *v : views)
            if (v) v->Release();
    }
    ID3D11ShaderResourceView *views[3] = {};
};

// What the last PSSetShaderResources named: start slot and count.
std::pair<u64, u64> last_ps_bind(ID3D11DeviceContext *context) {
    const d3d11::CallRecord *records = nullptr;
    const u32 n = d3d11::call_log(context, &records);
    // Walks back from the newest record. The decrement sits in the condition, so the unsigned
    // index never passes below zero and an empty log runs no round.
    for (u32 i = n; i-- > 0;)
        if (records[i].call == d3d11::ContextCall::PSSetShaderResources)
            return {records[i].arguments[0], records[i].arguments[1]};
    // No call can have this start slot and count, so a comparison fails clearly when nothing was
    // bound.
    return {~0ull, ~0ull};
}

TEST_F(D3D11ConstantBuffers, a_commit_calls_the_context_only_for_changes_and_nulls_stale_slots) {
    Views v;
    D3DRenderContext &rc = *device->render_context;
    ID3D11DeviceContext *dc = device->immediate;
    d3d11::log_calls(dc, true);
    const auto calls = [&] { return d3d11::call_count(dc, d3d11::ContextCall::PSSetShaderResources); };

    ID3D11ShaderResourceView *three[] = {v.views[0], v.views[1], v.views[2]};
    rc.commit_ps_resources({3, three});
    EXPECT_EQ(calls(), 1u);
    EXPECT_EQ(last_ps_bind(dc), std::make_pair(u64(0), u64(3)));
    rc.commit_ps_resources({3, three}); // the same list: nothing to do
    EXPECT_EQ(calls(), 1u);

    ID3D11ShaderResourceView *one[] = {v.views[2]};
    // The table still knows three bound slots. The single view goes to slot 0 and the call is
    // filled up with nulls to a count of 3.
    rc.commit_ps_resources({1, one});
    EXPECT_EQ(calls(), 2u);
    EXPECT_EQ(last_ps_bind(dc), std::make_pair(u64(0), u64(3))); // slots 1 and 2 nulled in the call
    ID3D11ShaderResourceView *bound[3] = {};
    dc->PSGetShaderResources(0, 3, bound);
    EXPECT_EQ(bound[0], v.views[2]);
    EXPECT_EQ(bound[1], nullptr);
    EXPECT_EQ(bound[2], nullptr);
    // PSGetShaderResources adds a reference to each view it returns. Slots 1 and 2 are expected to
    // be null and need no release.
    if (bound[0]) bound[0]->Release();

    rc.commit_ps_resources({0, nullptr}); // an empty list clears the rest
    EXPECT_EQ(calls(), 3u);
    EXPECT_EQ(last_ps_bind(dc), std::make_pair(u64(0), u64(1)));
    // Slots 1 and 2 were null already, so the clearing call covered slot 0 alone. `end` follows
    // the extent of that call and stays 1, although no view is bound any more; the next empty
    // commit still makes no call.
    EXPECT_EQ(rc.stage_views[STAGE_PIXEL].end, 1u);
    rc.commit_ps_resources({0, nullptr});
    EXPECT_EQ(calls(), 3u);
    EXPECT_EQ(d3d11::call_count(dc, d3d11::ContextCall::VSSetShaderResources), 0u); // other stages untouched
}

TEST_F(D3D11ConstantBuffers, a_commit_of_a_full_table_stays_inside_it) {
    Views v;
    D3DRenderContext &rc = *device->render_context;
    ID3D11ShaderResourceView *full[StageViewTable::SLOTS];
    // Neighbouring slots get different views, as the three are used in turn.
    for (u32 i = 0; i < StageViewTable::SLOTS; ++i)
        full[i] = v.views[i % 3];
    d3d11::log_calls(device->immediate, true);
    rc.commit_cs_resources({StageViewTable::SLOTS, full});
    EXPECT_EQ(rc.stage_views[STAGE_COMPUTE].end, u32(StageViewTable::SLOTS));
    const d3d11::CallRecord *records = nullptr;
    ASSERT_EQ(d3d11::call_log(device->immediate, &records), 1u);
    EXPECT_EQ(records[0].arguments[1], u64(StageViewTable::SLOTS)); // not 129
    // The same view that slot 0 holds already, so only the slots behind it change; the call still
    // spans the whole table.
    ID3D11ShaderResourceView *last[1] = {full[0]};
    rc.commit_cs_resources({1, last}); // the 127 stale slots are nulled
    EXPECT_EQ(d3d11::call_log(device->immediate, &records), 2u);
    EXPECT_EQ(records[1].arguments[1], u64(StageViewTable::SLOTS));
    EXPECT_EQ(rc.stage_views[STAGE_COMPUTE].end, u32(StageViewTable::SLOTS));
    // Empties the context's table and the Direct3D bindings while `v` is alive, so that neither
    // goes on naming views that its destructor releases.
    rc.reset();
    device->immediate->ClearState();
}

} // namespace
} // namespace tarrowen::test
