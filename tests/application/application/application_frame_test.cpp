/*
 * Drives single frames of an application on a fake clock, so that steps, sleeps and forced renders
 * can be checked against chosen times. The fixture builds the application by hand with a recording
 * game and a test render interface. Time passes when a test advances the clock, when the game
 * spends its work in update, or when the frame limiter waits. Tests with several cases rebuild the
 * fixture for each one.
 */
#include "application_test_support.h"
#include "fake_frame_clock.h"

#include "application/rendering/render_device_kind.h"
#include "application/rendering/render_interface.h"
#include "engine/input/input_manager.h"
#include "foundation/config/global_allocators.h"
#include "foundation/os/win32/window.h"
#include "foundation/utility/console.h"
#include "foundation/utility/log_capture.h"
#include "support/test_render_interface.h"

#include <string>

namespace tarrowen::test {
namespace {

// A game that records what the frame asks of it and spends `work` seconds of the fake clock in
// each update.
struct RecordingGame : public Game {
    explicit RecordingGame(Application &application) : application(&application) {}
    void update(float dt) override {
        steps.push_back(dt);
        // The step is recorded before the clock moves, so the work of one update can only show in
        // the step of a later one.
        FakeFrameClock::advance(work);
        if (quit_in_update) application->quit = 1;
    }
    void render() override { ++renders; }
    void call_global(const char *name, float number) override {
        globals.push_back(name);
        numbers.push_back(number);
    }

    Application *application;
    double work = 0.0;
    bool quit_in_update = false;
    std::vector<float> steps;
    u32 renders = 0;
    std::vector<std::string> globals;
    std::vector<float> numbers;
};

// An application as start-up leaves it for the frame, without the threads and services that the
// frame only reaches through stand-ins: a render interface that renders and a recording game.
class ApplicationFrame : public WithGlobalAllocators {
protected:
    void SetUp() override {
        options = std::make_unique<Options>(std::vector<std::string>{"ulmgard2"});
        app = make_new<Application>(memory_globals::default_allocator(), *options->options);
        renderer = std::make_unique<TestRenderInterface>(app->allocator);
        app->render_interface = renderer->render_interface;
        game = make_new<RecordingGame>(app->allocator, *app);
        app->game = game;
        // Both counters start at the fake clock's present time, which is why the first frame steps
        // by 0.
        app->last_frame_counter = app->limiter_counter = i64(clock.counter());
    }
    void TearDown() override {
        // The windows, the game and the renderer use the application's allocator, so they go
        // before the application itself.
        for (win32::Window *window : app->windows)
            make_delete(app->allocator, window);
        app->windows.clear();
        make_delete(app->allocator, game);
        app->render_interface = nullptr;
        renderer.reset();
        make_delete(memory_globals::default_allocator(), app);
        // A process-wide flag that the console case sets; left at 1, it would end the first frame
        // of the next test.
        console::close_requested = 0;
    }

    bool logged(const std::string &text) const { return log.text().find(text) != std::string::npos; }

    FakeFrameClock clock;
    LogCapture log;
    std::unique_ptr<Options> options;
    Application *app = nullptr;
    std::unique_ptr<TestRenderInterface> renderer;
    RecordingGame *game = nullptr;
};

// The 3 s of work fall inside the first update, so only the second frame sees them. The default
// clamps cut 3 s to 0.2 s; the wide ones let 3 s through, and the limit of one second then
// applies. frame_time keeps the unclamped 3 s.
TEST_F(ApplicationFrame, TheGameStepsByTheLastFramesPolicyStepAndNeverMoreThanASecond) {
    const struct {
        const char *policy;
        float max_frame_time, max_step; // the policy's clamps
        float expected_step;            // after a frame of 3 s
    } cases[] = {
        {"defaults", 0.2f, 0.2f, 0.2f},
        {"a script's wide clamps", 10.0f, 10.0f, 1.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.policy);
        // The framework has already set the fixture up, so it is taken down first. The last SetUp
        // of the loop is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        app->time_step_policy.external_max = c.max_frame_time;
        app->time_step_policy.system_max = c.max_step;
        game->work = 3.0;

        EXPECT_TRUE(app->update());
        EXPECT_TRUE(app->update());
        ASSERT_EQ(game->steps.size(), 2u);
        EXPECT_EQ(game->steps[0], 0.0f);
        EXPECT_FLOAT_EQ(game->steps[1], c.expected_step);
        EXPECT_FLOAT_EQ(app->frame_time, 3.0f);
        EXPECT_DOUBLE_EQ(app->total_time, 3.0) << "the first frame measured none of the work";
    }
}

TEST_F(ApplicationFrame, TheFrameLimitHoldsTheFrameAndItsLengthBecomesTheNextStep) {
    app->time_step_policy.throttle_fps = 60;
    game->work = 0.010;

    app->update();
    ASSERT_FALSE(FakeFrameClock::sleeps.empty());
    // A frame at 60 per second lasts 16.67 ms and the work takes 10 ms, which leaves 6.67 ms. The
    // sleep is in whole milliseconds, hence 6, and the bounds below allow less than 0.2 ms of
    // overrun.
    EXPECT_EQ(FakeFrameClock::sleeps[0], 6u);
    EXPECT_GE(app->measured_frame_time, 1.0f / 60);
    EXPECT_LT(app->measured_frame_time, 1.0f / 60 + 0.0002f);
    EXPECT_EQ(app->game_step, app->measured_frame_time);

    app->update();
    EXPECT_EQ(game->steps[1], app->measured_frame_time) << "the step is handed over at the next frame";
    EXPECT_NEAR(app->frame_time, 1.0f / 60, 0.0002f) << "the sleep belongs to the frame it ended";

    // Drops the sleeps of the limited frames, so that the check below sees only the unlimited one.
    FakeFrameClock::sleeps.clear();
    app->time_step_policy.throttle_fps = 0;
    app->update();
    EXPECT_TRUE(FakeFrameClock::sleeps.empty());
}

TEST_F(ApplicationFrame, ARenderedFramePostsItsCommandsAndKeepsAFence) {
    EXPECT_EQ(app->render_fence, -1);
    app->update();
    EXPECT_EQ(app->render_interface->frame_number, 1u);
    EXPECT_NE(app->render_fence, -1);
    EXPECT_EQ(app->last_render_time, i64(clock.counter()));
    EXPECT_EQ(game->renders, 1u);

    // The frame's fence is the render thread's: the begin and end of the frame ran before it.
    app->render_interface->wait_for_fence(app->render_fence, false, false);
    // The fence came from the first render interface, so it is dropped before the application is
    // given another one.
    app->render_fence = -1;
    EXPECT_EQ(renderer->device->calls.back(), "end_frame");

    // Built with false, this interface has no device: its frame number stays 0, yet the game's
    // render is still called.
    TestRenderInterface off(app->allocator, false);
    app->render_interface = off.render_interface;
    app->update();
    EXPECT_EQ(app->render_interface->frame_number, 0u) << "nothing is posted without a device";
    EXPECT_EQ(game->renders, 2u);
}

TEST_F(ApplicationFrame, ACloseRequestLetsTheFrameFinishAndEndsTheLoop) {
    const struct {
        const char *source;
        const char *message; // null: nothing is logged
    } cases[] = {
        {"main window", "Window signals application exit."},
        {"console", "Command window signals application exit."},
        {"game", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        TearDown();
        SetUp();
        // The log belongs to the fixture object and survives TearDown and SetUp. Without this, a
        // message from the previous case could satisfy or break the check of the next.
        log.writes.clear();
        // A first frame without a request returns true, so the false below comes from the request
        // alone.
        EXPECT_TRUE(app->update());

        const std::string source = c.source;
        if (source == "main window") {
            app->main_window =
                make_new<win32::Window>(app->allocator, app->allocator, true, false, true, false);
            // TearDown frees the windows in this list, so the new window has to be in it.
            app->windows.push_back(app->main_window);
            app->main_window->closing = 1;
        } else if (source == "console") {
            console::close_requested = 1;
        } else {
            // Takes effect inside the second update, and the render of that same frame is still
            // expected.
            game->quit_in_update = true;
        }
        EXPECT_FALSE(app->update());
        EXPECT_EQ(game->steps.size(), 2u);
        EXPECT_EQ(game->renders, 2u) << "the frame went on to its end";
        EXPECT_EQ(app->render_interface->frame_number, 2u);
        if (c.message) {
            EXPECT_TRUE(logged(c.message));
        } else
            EXPECT_FALSE(logged("signals application exit"));
    }
}

// The calls come 0, 0.2, 0.3 and 0.35 s after the ordinary frame. The first is too early, the
// second runs, the third is only 0.1 s after it, and the fourth runs at 0.15 s.
TEST_F(ApplicationFrame, AForcedRenderHappensAtMostOnceIn150Milliseconds) {
    app->update();
    // The ordinary frame has already posted, so forced frames are counted from here.
    const u32 frames = app->render_interface->frame_number;

    app->force_render_update("loading_screen");
    EXPECT_TRUE(game->globals.empty()) << "the last frame has just ended";

    FakeFrameClock::advance(0.2);
    app->force_render_update("loading_screen");
    FakeFrameClock::advance(0.1);
    app->force_render_update("loading_screen");
    ASSERT_EQ(game->globals.size(), 1u);
    EXPECT_EQ(game->globals[0], "loading_screen");
    // The number passed to the function is the time since the last render, here the ordinary frame
    // 0.2 s earlier.
    EXPECT_FLOAT_EQ(game->numbers[0], 0.2f);
    EXPECT_EQ(app->render_interface->frame_number, frames + 1);

    FakeFrameClock::advance(0.05);
    app->force_render_update();
    ASSERT_EQ(game->globals.size(), 2u);
    EXPECT_EQ(game->globals[1], "render");
    // 0.1 + 0.05 s: the refused call in between did not restart the interval.
    EXPECT_FLOAT_EQ(game->numbers[1], 0.15f);
    EXPECT_EQ(game->renders, 1u) << "a forced render calls the named function only";
    EXPECT_EQ(game->steps.size(), 1u);
}

} // namespace
} // namespace tarrowen::test
