/*
 * Drives the Lua UrlLoader module with real threads and local HTTP servers, then looks at the C++
 * loader and job objects behind the script's userdata. Every test starts with a Lua global named
 * loader, and jobs are kept in globals so that job() can fetch them as pointers. Downloads finish
 * on their own time, so tests call UrlLoader.update through update_until before they look at a
 * result. TearDown unloads the module and expects that no loader is left.
 */
#include "application/application/application_test_support.h"
#include "application/network/url_loader_test_support.h"
#include "application/script/if_url_loader.h"
#include "lua_test_support.h"
#include "support/test_render_interface.h"

#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::HasSubstr;

namespace {

// The module over an application that has just what loaders need: a thread manager and a render
// interface. There is no save system, so nothing is cached.
class UrlLoaderModuleTest : public LuaTest {
protected:
    // The fixture's members use the default allocator, so it has to exist before the first fixture
    // is built and outlast the last one.
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    void SetUp() override {
        LuaTest::SetUp();
        // Keeps a proxy set in the environment from catching the requests to the local servers.
        setenv("no_proxy", "*", 1);
        application.thread_manager = &threads;
        // Rendering off: the images are read and checked, and no GPU texture is made.
        renderer = std::make_unique<TestRenderInterface>(memory_globals::default_allocator(), false);
        application.render_interface = renderer->render_interface;
        // The module gets a pointer to the application, so the thread manager and renderer are put
        // in place before any loader is made.
        script_interface_url_loader::load(*env, &application);
        lua("UrlLoader = tarrowen.UrlLoader\n"
            "loader = UrlLoader()");
    }
    void TearDown() override {
        // Unloading comes first, while the renderer and the threads that loaders use still exist.
        script_interface_url_loader::unload();
        EXPECT_EQ(url_loader::live_loaders(), 0u);
        renderer.reset();
        LuaTest::TearDown();
    }

    std::unique_ptr<TestRenderInterface> renderer;

    // A failed ASSERT returns only from this helper; the test body carries on.
    void lua(const std::string &code) { ASSERT_EQ(run(code.c_str()), "") << code; }
    void *global(const char *name) {
        lua_getglobal(L, name);
        // Gives null when the global is not userdata, so job() and loader() need a global that a
        // script has already set. The pointer owns nothing and is good only while the module keeps
        // the object.
        void *p = lua_touserdata(L, -1);
        lua_pop(L, 1);
        return p;
    }
    URLLoaderJob *job(const char *name = "job") { return static_cast<URLLoaderJob *>(global(name)); }
    URLLoader &loader() { return *static_cast<URLLoader *>(global("loader")); }
    // Calls UrlLoader.update(loader) until the Lua condition holds.
    bool update_until(const std::string &condition) {
        // The update and the condition run in one chunk, so the condition sees the state right
        // after that update.
        const std::string code = "UrlLoader.update(loader) return " + condition;
        return poll_until([&] {
            EXPECT_EQ(run(code.c_str(), 1), "");
            const bool holds = lua_toboolean(L, -1);
            lua_pop(L, 1);
            return holds;
        });
    }
    // A quoted http:// address that serves the bytes (loaders fetch web addresses only).
    std::string file_url(const std::string &bytes) {
        // The server is kept in the fixture because the job fetches after this function has
        // returned. The lambda copies the bytes for the same reason.
        servers.push_back(std::make_unique<GatedHttpServer>(
            [bytes](const std::string &) { return GatedHttpServer::ok(bytes); }, true));
        return "'" + servers.back()->url("/image.dds") + "'";
    }

    std::vector<std::unique_ptr<GatedHttpServer>> servers;
    TempDirectory dir;
    SharedLog log;
    ThreadManager threads{memory_globals::default_allocator(), "main"};
    Options options{{"bin/ulmgard2"}};
    // Built from options, which must therefore be declared above it. Members are destroyed in
    // reverse order, so the application goes before the thread manager it points to.
    Application application{*options.options};
};

TEST_F(UrlLoaderModuleTest, ARequestedImageBecomesATextureTheScriptCanHandOn) {
    lua("job = UrlLoader.load_texture(loader, " + file_url(dds_image({8, 4, 1, "DXT1"})) + ", 'key', 'v1')");
    EXPECT_EQ(job()->cache_key, IdString64("key").id());
    EXPECT_EQ(job()->cache_version, IdString64("v1").id());
    ASSERT_TRUE(update_until("UrlLoader.done(loader, job)"));
    lua("assert(UrlLoader.success(loader, job) == true)\n"
        "texture = UrlLoader.texture(loader, job)");
    // The script gets the address of the texture inside the job, not a copy.
    EXPECT_EQ(global("texture"), &job()->texture);
    EXPECT_EQ(job()->texture.width, 8u);
    EXPECT_EQ(job()->texture_created, 0) << "nothing renders";
    EXPECT_EQ(job()->texture.name, IdString32("default").id()) << "the name when none is given";
    // What a material takes as a resource: the texture while its job lives, not after.
    EXPECT_TRUE(script_interface_url_loader::is_job_texture(global("texture")));
    // The job's own address must not pass as a texture, although both are userdata from this
    // module.
    EXPECT_FALSE(script_interface_url_loader::is_job_texture(job()));
    lua("UrlLoader.unload(loader, job)");
    // The Lua global still holds the old address. The job is gone, so the answer has to come from
    // the live jobs and not from reading that memory.
    EXPECT_FALSE(script_interface_url_loader::is_job_texture(global("texture")));
}

TEST_F(UrlLoaderModuleTest, HandlesAreCheckedAgainstTheLiveLoadersAndJobs) {
    // Sets up one handle for each case: job is live in loader, other is live but does not own job,
    // gone is a destroyed loader, and freed is a job about to be unloaded.
    lua("job = UrlLoader.load_texture(loader, " + file_url(dds_image({})) +
        ")\n"
        "other = UrlLoader()\n"
        "gone = UrlLoader()\n"
        "UrlLoader.destroy(gone)\n"
        "freed = UrlLoader.load_texture(loader, 'file:///nothing/here')");
    // Both jobs must be done first: unloading a finished job removes it at once, while one still
    // downloading would remain a valid handle for a time.
    ASSERT_TRUE(update_until("UrlLoader.done(loader, job) and UrlLoader.done(loader, freed)"));
    lua("UrlLoader.unload(loader, freed)");

    const struct {
        const char *call, *error;
    } cases[] = {
        {"UrlLoader.done(job, job)", "URLLoader expected"},
        {"UrlLoader.done(gone, job)", "URLLoader expected"},
        {"UrlLoader.update(gone)", "URLLoader expected"},
        {"UrlLoader.destroy(gone)", "URLLoader expected"},
        {"UrlLoader.load_texture(job, 'file:///x')", "URLLoader expected"},
        {"UrlLoader.done(other, job)", "URLLoader job expected"},
        {"UrlLoader.unload(other, job)", "URLLoader job expected"},
        {"UrlLoader.success(loader, loader)", "URLLoader job expected"},
        {"UrlLoader.texture(loader, freed)", "URLLoader job expected"},
        {"UrlLoader.unload(loader, freed)", "URLLoader job expected"},
        {"UrlLoader.done(1, job)", "bad argument #1 to 'done' (userdata expected"},
        {"UrlLoader.done(loader, nil)", "bad argument #2 to 'done' (userdata expected"},
    };
    for (const auto &c : cases)
        EXPECT_THAT(run(c.call), HasSubstr(c.error)) << c.call;
    // The refused calls, among them an unload through the wrong loader, must not have harmed the
    // live pair.
    lua("assert(UrlLoader.done(loader, job))");
}

TEST_F(UrlLoaderModuleTest, UnloadingADownloadingJobLeavesItUntilAnUpdateCollectsIt) {
    GatedHttpServer server(dds_image({4, 4, 1, "DXT1"}));
    lua("job = UrlLoader.load_texture(loader, '" + server.url("/picture.dds") + "')");
    // Waits until the request has arrived, so the job is really downloading when it is unloaded.
    // The server holds its answer until open_gate.
    ASSERT_TRUE(poll_until([&] { return server.requests() == 1; }));
    // The update cannot collect the job while its download runs, so done answers false instead of
    // raising an error.
    lua("UrlLoader.unload(loader, job)\n"
        "UrlLoader.update(loader)\n"
        "assert(UrlLoader.done(loader, job) == false)");

    server.open_gate();
    // done raises an error once the job is collected, so a failing pcall is the sign to wait for.
    ASSERT_TRUE(update_until("not pcall(UrlLoader.done, loader, job)"));
    EXPECT_THAT(run("UrlLoader.done(loader, job)"), HasSubstr("URLLoader job expected"));
}

TEST_F(UrlLoaderModuleTest, CacheKeysAreStringsOrNilAndTheNameIsAnyText) {
    // Arguments must be checked before a job is queued; the unchanged count below proves it.
    const u32 jobs_before = loader().live_jobs.count;
    const char *refused[] = {
        "UrlLoader.load_texture(loader, 'file:///x', 5, 'v')",
        "UrlLoader.load_texture(loader, 'file:///x', 'k', 5)",
        "UrlLoader.load_texture(loader, 'file:///x', {}, 'v')",
        "UrlLoader.load_texture(loader, 'file:///x', 'k', true)",
    };
    for (const char *call : refused)
        EXPECT_THAT(run(call), HasSubstr("Excpected string or nil")) << call;
    EXPECT_EQ(loader().live_jobs.count, jobs_before) << "nothing queued on an error";

    // The name is never refused: the number 12 becomes the text '12', and a table falls back to
    // 'default'.
    lua("a = UrlLoader.load_texture(loader, 'file:///x', nil, 'v', 12)\n"
        "b = UrlLoader.load_texture(loader, 'file:///x', 'k', nil, {})\n"
        "c = UrlLoader.load_texture(loader, 'file:///x', 'k', 'v', 'portrait')");
    EXPECT_EQ(job("a")->cache_key, 0u) << "nil turns caching off";
    EXPECT_EQ(job("a")->texture.name, IdString32("12").id());
    EXPECT_EQ(job("b")->cache_version, 0u);
    EXPECT_EQ(job("b")->texture.name, IdString32("default").id());
    EXPECT_EQ(job("c")->texture.name, IdString32("portrait").id());
}

TEST_F(UrlLoaderModuleTest, LoadersLeftByScriptsGoWithTheModule) {
    // No Lua variable keeps this loader. With the fixture's own that makes two, and the module
    // must still destroy both.
    lua("UrlLoader.load_texture(UrlLoader(), 'file:///x')");
    EXPECT_EQ(url_loader::live_loaders(), 2u);
    // TearDown unloads the module and checks that no loader is left.
}

} // namespace
