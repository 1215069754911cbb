/*
 * Exercises the context's asynchronous queries: events, timestamps, disjoint data and occlusion
 * counts. Each test creates queries on the fixture's device, marks points in the command stream
 * with Begin and End, and reads the answers with GetData. poll_result is used where the GPU may
 * still be working; a single GetData call is used where the expected answer is already settled,
 * such as a refused call or a query ended before a finished event.
 */
#include "platform/d3d11/d3d11_test_device.h"

#include <thread>

namespace tarrowen::test {
namespace {

using D3D11Queries = D3D11Test;

// Polls until the result is ready, giving up after a bounded number of polls (the GPU finishes
// a few clears in far fewer).
HRESULT poll_result(ID3D11DeviceContext *context, ID3D11Asynchronous *query, void *data, UINT size,
                    UINT flags) {
    // Starting at S_FALSE makes the loop ask at least once. Any other code, an error included,
    // ends it and is returned; running out of polls returns S_FALSE, so a caller comparing with
    // S_OK fails rather than hangs.
    HRESULT hr = S_FALSE;
    for (u32 i = 0; i < 10000000 && hr == S_FALSE; ++i) {
        hr = context->GetData(query, data, size, flags);
        if (hr == S_FALSE) std::this_thread::yield();
    }
    return hr;
}

TEST_F(D3D11Queries, an_event_after_a_clear_completes_and_timestamps_around_it_increase) {
    ID3D11Query *disjoint = nullptr, *before = nullptr, *after = nullptr, *event = nullptr;
    // Entry i describes the query that out[i] receives, so the two arrays must keep the same
    // order.
    const D3D11_QUERY_DESC kinds[] = {{D3D11_QUERY_TIMESTAMP_DISJOINT, 0},
                                      {D3D11_QUERY_TIMESTAMP, 0},
                                      {D3D11_QUERY_TIMESTAMP, 0},
                                      {D3D11_QUERY_EVENT, 0}};
    ID3D11Query **out[] = {&disjoint, &before, &after, &event};
    for (u32 i = 0; i < 4; ++i)
        ASSERT_EQ(device->CreateQuery(&kinds[i], out[i]), S_OK);
    EXPECT_EQ(event->GetDataSize(), sizeof(BOOL));
    EXPECT_EQ(before->GetDataSize(), sizeof(UINT64));

    ID3D11Texture2D *target = texture(256, 256, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    // The disjoint query spans both timestamps, since its frequency and Disjoint flag speak only
    // for the interval it encloses. Timestamp and event queries have no Begin; End alone marks
    // their point.
    context->Begin(disjoint);
    context->End(before);
    clear(target, 1, 0, 0, 1);
    context->End(after);
    context->End(disjoint);
    // Ended last, so once the event is complete the three queries before it are too. That is why
    // they are read below with one GetData each and no polling.
    context->End(event);

    // Without DONOTFLUSH the first GetData submits, so the loop ends.
    BOOL done = FALSE;
    EXPECT_EQ(poll_result(context, event, &done, sizeof done, 0), S_OK);
    EXPECT_TRUE(done);
    UINT64 t0 = 0, t1 = 0;
    ASSERT_EQ(context->GetData(before, &t0, sizeof t0, 0), S_OK);
    ASSERT_EQ(context->GetData(after, &t1, sizeof t1, 0), S_OK);
    // Strictly less: the clear between the two must take at least one tick.
    EXPECT_LT(t0, t1);
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT frequency = {};
    ASSERT_EQ(context->GetData(disjoint, &frequency, sizeof frequency, 0), S_OK);
    EXPECT_GT(frequency.Frequency, 0u);
    EXPECT_FALSE(frequency.Disjoint);

    for (ID3D11Query **q : out)
        (*q)->Release();
    target->Release();
}

TEST_F(D3D11Queries, results_wait_for_submission_and_wrong_calls_are_refused) {
    ID3D11Query *event = nullptr;
    const D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
    ASSERT_EQ(device->CreateQuery(&desc, &event), S_OK);
    BOOL done = FALSE;
    EXPECT_EQ(context->GetData(event, &done, sizeof done, 0), DXGI_ERROR_INVALID_CALL); // never ended
    context->End(event);
    // DONOTFLUSH never submits: the query stays pending however often it is asked.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(context->GetData(event, &done, sizeof done, D3D11_ASYNC_GETDATA_DONOTFLUSH), S_FALSE);
    // The size is checked even while the query is pending, so the answer is E_INVALIDARG and not
    // S_FALSE.
    EXPECT_EQ(context->GetData(event, &done, 1, 0), E_INVALIDARG); // wrong size
    // The poll below passes DONOTFLUSH and so submits nothing itself; without this flush it would
    // use up its polls and return S_FALSE.
    context->Flush();
    // Null data with size 0 asks only whether the query has finished.
    EXPECT_EQ(poll_result(context, event, nullptr, 0, D3D11_ASYNC_GETDATA_DONOTFLUSH), S_OK);
    event->Release();

    const D3D11_QUERY_DESC unsupported = {D3D11_QUERY_PIPELINE_STATISTICS, 0};
    ID3D11Query *refused = nullptr;
    EXPECT_EQ(device->CreateQuery(&unsupported, &refused), E_INVALIDARG);
    EXPECT_EQ(refused, nullptr);
}

TEST_F(D3D11Queries, an_occlusion_query_without_draws_counts_no_samples) {
    ID3D11Query *occlusion = nullptr;
    const D3D11_QUERY_DESC desc = {D3D11_QUERY_OCCLUSION, 0};
    ASSERT_EQ(device->CreateQuery(&desc, &occlusion), S_OK);
    context->Begin(occlusion);
    context->End(occlusion);
    // Starts at 1 so that reading 0 proves GetData wrote the result.
    UINT64 samples = 1;
    EXPECT_EQ(poll_result(context, occlusion, &samples, sizeof samples, 0), S_OK);
    EXPECT_EQ(samples, 0u);
    occlusion->Release();
}

} // namespace
} // namespace tarrowen::test
