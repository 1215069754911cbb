/*
 * Plays a small encoded clip through the player and checks frame counts, looping, speed, damaged
 * input and texture upload. play() wraps a byte vector in an in-memory source, and run()
 * alternates update() with settle(), which waits on the decoder's semaphore so that results do not
 * hang on thread timing. Apart from the upload test, players get no render interface and picture
 * checks read the luma and chroma buffers directly. The frame bytes sit in the fixture or in a
 * vector declared before the player, so they outlive it.
 */
#include "application/gui/ivf_player.h"

#include "foundation/config/global_allocators.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/id_string.h"
#include "support/captured_log.h"
#include "support/ivf_writer.h"
#include "support/test_render_interface.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace tarrowen::test {
namespace {

const float DT = 1.0f / 30.0f;

struct IvfPlayerTest : WithGlobalAllocators {
    static Allocator &a() { return memory_globals::default_allocator(); }
    std::unique_ptr<IvfPlayerImplementation> play(std::vector<u8> &frames, IvfHeader header) {
        IvfSource *source = make_new<MemoryIvfSource>(a(), frames.data(), u64(frames.size()));
        return std::make_unique<IvfPlayerImplementation>(a(), header, source, threads, nullptr,
                                                         IdString64("videos/intro").id());
    }
    // Lets a frame handed to the decoder finish, as a later update would find it.
    static void settle(IvfPlayerImplementation &p) {
        // Polls with a zero timeout and a 1 ms sleep, so it gives up after roughly five seconds
        // and leaves the state at DECODING. A successful wait takes the semaphore's signal, which
        // is why the state has to move to DECODED in the same step: no second signal for that
        // frame would be there to find.
        for (int i = 0; i < 5000 && p.state == IvfPlayerImplementation::DECODING; ++i) {
            if (os::wait_for_semaphore(p.export_frame, 0) == os::WAIT_SIGNALED) {
                p.state = IvfPlayerImplementation::DECODED;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Updates until `done` or `limit` updates; returns the updates made.
    template <typename Done>
    static u32 run(IvfPlayerImplementation &p, Done done, u32 limit = 200, float dt = DT) {
        u32 n = 0;
        // The condition is tested before the update, so one that already holds costs no update.
        // Reaching the limit is not reported here; callers assert on the outcome.
        while (n < limit && !done()) {
            p.update(dt, nullptr);
            settle(p);
            ++n;
        }
        return n;
    }

    // Players hold on to this manager's threads but are locals of the test bodies, so they are
    // gone before the fixture destroys it.
    ThreadManager threads{a(), "main"};
    IvfVideo video = write_ivf(64, 48, 10, 100);
};

TEST_F(IvfPlayerTest, WithoutLoopingItStopsOnTheLastFrameWithThePicture) {
    ASSERT_EQ(video.frame_starts.size(), 10u);
    auto p = play(video.frames, video.header);
    p->set_loop(false);
    // The condition is never true, so all 60 updates run. That goes well past ten frames, and a
    // player that wrapped round would show it in the counts below.
    run(
        *p, [] { return false; }, 60);
    EXPECT_EQ(p->frames_played(), 10u);
    EXPECT_EQ(p->loop_count(), 0u);
    EXPECT_EQ(p->luma.size(), 64u * 48u);
    // First pixel, column 31 of row 24, and last pixel. The index 64 * 24 + 31 relies on rows
    // without padding, as the size check above confirms. The tolerance of 2 allows for lossy
    // coding.
    for (u32 i : {0u, 64u * 24u + 31u, 64u * 48u - 1u})
        EXPECT_NEAR(p->luma[i], 100, 2) << i;
    EXPECT_NEAR(p->chroma[0], 128, 2);
    EXPECT_NEAR(p->chroma[p->chroma.size() - 1], 128, 2);
}

TEST_F(IvfPlayerTest, LoopingRestartsFromTheFirstFrame) {
    auto p = play(video.frames, video.header);
    run(*p, [&] { return p->loop_count() == 1; });
    ASSERT_EQ(p->loop_count(), 1u);
    EXPECT_LE(p->frames_played(), 1u);
    EXPECT_EQ(p->timestamp, 0u);
    EXPECT_LT(p->accumulator, 2 * DT) << "the clock starts again";
}

TEST_F(IvfPlayerTest, DoubleSpeedHalvesTheTimeToAFrame) {
    u32 updates[2];
    for (u32 i = 0; i < 2; ++i) {
        auto p = play(video.frames, video.header);
        p->set_loop(false);
        p->set_speed(i ? 2.0f : 1.0f);
        // Updates four times a frame: the video's clock, not the updates, sets the pace.
        updates[i] = run(
            *p, [&] { return p->frames_played() >= 8; }, 200, DT / 4);
    }
    // Two runs that both stopped at the limit would fail too, since 200 is not within 2 of 100.
    EXPECT_NEAR(float(updates[1]), float(updates[0]) / 2, 2.0f) << updates[0] << " " << updates[1];
}

TEST_F(IvfPlayerTest, ADamagedFrameCountsAsPlayedAndLeavesThePicture) {
    std::vector<u8> damaged = video.frames;
    // Starts 12 bytes in, past the IVF frame header, so the frame's size and timestamp stay valid
    // and the next frame can still be found; only the compressed data is overwritten.
    for (u64 i = video.frame_starts[0] + 12; i < video.frame_starts[1]; ++i)
        damaged[i] = u8(0xA5 ^ i);
    auto p = play(damaged, video.header);
    p->set_loop(false);
    run(*p, [&] { return p->frames_played() >= 1; });
    EXPECT_EQ(p->frames_played(), 1u);
    EXPECT_EQ(p->luma[0], 0) << "still black";
}

TEST_F(IvfPlayerTest, APictureLargerThanTheHeaderKeepsToTheBuffers) {
    // The stream still holds 64 by 48 pictures while the buffers are sized from this header, 32 by
    // 24. The last luma byte, index 767, must be filled without writing beyond it.
    IvfHeader small = video.header;
    small.width = 32;
    small.height = 24;
    auto p = play(video.frames, small);
    run(*p, [&] { return p->frames_played() >= 2; });
    EXPECT_EQ(p->luma.size(), 32u * 24u);
    EXPECT_NEAR(p->luma[32 * 24 - 1], 100, 2);
}

TEST_F(IvfPlayerTest, AnOversizedFrameEndsTheStreamWithOneError) {
    std::vector<u8> bad = video.frames;
    const u32 huge = 0x7FFFFFFF;
    // The first four bytes of an IVF frame header are its size, so the fourth frame now claims far
    // more data than the stream has. Three frames play before it.
    memcpy(bad.data() + video.frame_starts[3], &huge, 4);
    CapturedLog log;
    auto p = play(bad, video.header);
    p->set_loop(false);
    // Updates go on long after the bad frame, so an error repeated on each update would put the
    // name in the log twice.
    run(
        *p, [] { return false; }, 40);
    EXPECT_EQ(p->frames_played(), 3u);
    const std::string name = IdString64("videos/intro").to_string();
    const size_t first = log.text.find(name);
    ASSERT_NE(first, std::string::npos) << log.text;
    EXPECT_EQ(log.text.find(name, first + 1), std::string::npos) << "logged once";
}

TEST_F(IvfPlayerTest, EachFrameUploadsBothTexturesThroughOneDispatchedContext) {
    TestRenderInterface rendering(a());
    RenderInterface *ri = rendering.render_interface;
    IvfSource *source = make_new<MemoryIvfSource>(a(), video.frames.data(), u64(video.frames.size()));
    auto p = std::make_unique<IvfPlayerImplementation>(a(), video.header, source, threads, ri, 7);
    EXPECT_NE(p->texture_component(0)->resource.handle, u32(render_resource_handle::NONE));
    EXPECT_EQ(p->texture_component(1), &p->chroma_texture);
    CapturedLog log;
    EXPECT_EQ(p->texture_component(5), &p->luma_texture);
    EXPECT_TRUE(log.contains("Invalid texture component: 5"));
    // A loop of its own, because run() passes a null render interface to update().
    for (int i = 0; i < 200 && p->frames_played() < 1; ++i) {
        p->update(DT, ri);
        settle(*p);
    }
    // The device's list of executed commands is read below, so the work dispatched so far has to
    // finish first.
    ri->wait_for_fence(ri->create_fence(), true, true);
    u32 updates = 0;
    for (const std::string &e : rendering.device->executed)
        updates += e.rfind("command 3 ", 0) == 0;
    EXPECT_EQ(updates, 2u) << "luma and chroma";
    // The textures go while the render interface still exists, and before the player that holds
    // them.
    p->release_textures(ri);
    p.reset();
}

TEST(IvfHeader, SidesOfZeroOrOverTheCapAreRefused) {
    // The cap of 16384 is inclusive and applies to both sides.
    const struct {
        u32 w, h;
        bool ok;
    } cases[] = {{64, 48, true},   {0, 48, false},    {64, 0, false},
                 {16384, 1, true}, {16385, 1, false}, {1, 16385, false}};
    for (const auto &c : cases)
        EXPECT_EQ((IvfHeader{0, c.w, c.h, 30, 1}.valid()), c.ok) << c.w << "x" << c.h;
}

TEST_F(IvfPlayerTest, TheNullPlayerAnswersOneFrameAndNoTexture) {
    NullIvfPlayer p;
    p.update(1, nullptr);
    EXPECT_EQ(p.frame_count(), 1u);
    EXPECT_EQ(p.frames_played(), 0u);
    EXPECT_EQ(p.texture_component(0), nullptr);
    IvfPlayer *made = create_ivf_player(a(), nullptr, 1, nullptr, &threads);
    EXPECT_EQ(made->frame_count(), 1u) << "rendering off";
    make_delete(a(), made);
}

} // namespace
} // namespace tarrowen::test
