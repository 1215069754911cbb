/*
 * Runs texture loads from download to texture against a local HTTP server, a real save system in a
 * temporary folder and a recording render device. A test typically gets a loader from the fixture,
 * starts a job, and calls update until the job is done, since it is the update that collects
 * finished work. The image cache is shared by the loaders, appears with a loader when a save
 * system exists and goes with the last one. Limits, cache and live-loader count are global, so
 * teardown resets the limits and finds leaks by counting textures and loaders.
 */
#include "application/application/save_system.h"
#include "application/network/url_loader/url_image_cache.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_manager.h"
#include "support/test_render_interface.h"
#include "url_loader_test_support.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// Loaders over a real save system in a temp folder, so that the image cache lives in
// <temp>/saves/image_cache.
class URLLoaderTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    void SetUp() override {
        // Requests to the loopback server must not go to a proxy from the environment.
        setenv("no_proxy", "*", 1);
        threads = new ThreadManager(memory_globals::default_allocator(), "main");
        saves = create_save_system(*threads, dir.file("saves").c_str());
        renderer = std::make_unique<TestRenderInterface>(memory_globals::default_allocator());
    }
    // The order matters. Loaders go first because they release textures through the renderer and
    // the last one saves the cache below the save folder; the texture count reads the device, so
    // it precedes the renderer's reset; the thread manager was given to the save system and the
    // loaders, so it goes last.
    void TearDown() override {
        url_loader::set_limits(nullptr);
        for (URLLoader *l : loaders)
            make_delete(memory_globals::default_allocator(), l);
        EXPECT_EQ(url_loader::live_loaders(), 0u);
        EXPECT_EQ(live_textures(), 0);
        renderer.reset();
        destroy_save_system(saves);
        delete threads;
    }

    URLLoader &loader() {
        loaders.push_back(
            make_new<URLLoader>(memory_globals::default_allocator(), *threads, renderer->render_interface));
        return *loaders.back();
    }
    // Taken off the list first, or the teardown would delete the loader a second time.
    void destroy(URLLoader &l) {
        loaders.erase(std::find(loaders.begin(), loaders.end(), &l));
        make_delete(memory_globals::default_allocator(), &l);
    }

    // An http:// address of a file written with the bytes.
    std::string file_url(const std::string &name, const std::string &bytes) {
        dir.write(name, bytes);
        return web_url(name);
    }
    // The fixture's server gives the test folder's files: "/name" with its length, "/bare/name"
    // without (the body ends with the connection), and "/redirect" sends a file:// address on.
    std::string web_url(const std::string &name) {
        // Started by the first address asked for, so tests that need no files do not start it. The
        // handler captures the fixture and reads its folder at request time: a file unlinked later
        // is answered with 404.
        if (!files)
            files = std::make_unique<GatedHttpServer>([this](const std::string &path) { return serve(path); },
                                                      true);
        return files->url("/" + name);
    }
    std::string serve(const std::string &path) {
        if (path == "/redirect")
            return "HTTP/1.1 302 Found\r\nLocation: file://" + dir.file("a.dds") +
                   "\r\nContent-Length: 0\r\n\r\n";
        const bool bare = path.rfind("/bare/", 0) == 0;
        // Cuts 6 characters for "/bare/" or just the slash: "/bare/exact.dds" and "/exact.dds"
        // both give "exact.dds".
        std::ifstream in(dir.file(path.substr(bare ? 6 : 1)), std::ios::binary);
        if (!in) return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        std::stringstream body;
        body << in.rdbuf();
        // The bare answer states no length, so the receiver can enforce a size limit only by
        // counting what arrives.
        return bare ? "HTTP/1.0 200 OK\r\n\r\n" + body.str() : GatedHttpServer::ok(body.str());
    }
    std::string cache_file(u64 key) { return dir.read("saves/image_cache/" + file_name(key)); }
    // Textures the device made and has not released.
    int live_textures() {
        std::lock_guard<std::mutex> l(renderer->device->calls_lock);
        int n = 0;
        // A running balance over the whole call list: two textures made and one released leave 1.
        // It needs the device, hence a live renderer.
        for (const std::string &c : renderer->device->calls)
            n += c == "resource_record 12" ? 1 : c == "resource_record 13" ? -1 : 0;
        return n;
    }

    URLLoaderJob *load(URLLoader &l, const std::string &url, u64 key = 0, u64 version = 0,
                       const char *name = "avatar") {
        return l.load_texture(url.c_str(), key, version, name);
    }

    TempDirectory dir;
    SharedLog log;
    ThreadManager *threads = nullptr;
    SaveSystem *saves = nullptr;
    std::vector<URLLoader *> loaders;
    std::unique_ptr<TestRenderInterface> renderer;
    // Declared last and so destroyed first, while the folder its handler reads still exists.
    std::unique_ptr<GatedHttpServer> files;
};

TEST_F(URLLoaderTest, ADownloadedDdsImageBecomesATextureThatRemovalReleases) {
    URLLoader &l = loader();
    URLLoaderJob *job = load(l, file_url("a.dds", dds_image({8, 4, 2, "DXT1"})), 0, 0, "player_picture");
    ASSERT_TRUE(update_until_done(l, job));
    EXPECT_EQ(job->success.load(), 1);
    EXPECT_EQ(job->texture_created, 1);
    EXPECT_EQ(job->texture.name, IdString32("player_picture").id());
    EXPECT_EQ(job->texture.width, 8u);
    EXPECT_EQ(job->texture.height, 4u);
    EXPECT_EQ(job->texture.mip_levels, 2u);
    EXPECT_EQ(job->texture.format, 4u);
    EXPECT_NE(job->texture.resource.handle, render_resource_handle::NONE);
    EXPECT_TRUE(job->texture.surfaces.empty()) << "the surfaces went with the context's scratch memory";
    EXPECT_EQ(job->download.capacity(), 0u) << "the downloaded bytes are freed once decoded";
    EXPECT_EQ(live_textures(), 1);

    l.unload(job); // collected already: removed at once
    EXPECT_FALSE(l.owns(job));
    EXPECT_EQ(live_textures(), 0);
}

TEST_F(URLLoaderTest, FailedJobsEndDoneWithoutSuccessAndOneErrorLine) {
    const std::string image = dds_image({4, 4, 1, "DXT1"});
    // A valid image, so the file and redirect cases can fail only because of their address.
    dir.write("a.dds", image);
    const struct {
        const char *what;
        std::string url;
        const char *logged;           // null: the line that refuses what is not an image
        const char *status = nullptr; // with a null `logged`: the refusal of an answer that is no image
    } cases[] = {
        {"not an image", file_url("1.bin", "hello world"), nullptr},
        {"too short", file_url("2.bin", "DD"), nullptr},
        {"missing file", web_url("none.bin"), nullptr, "is no image: the server answered HTTP status 404"},
        {"GNF", file_url("3.bin", "GNF " + std::string(100, 'x')),
         "failed to load dds image: GNF images cannot be read"},
        {"truncated", file_url("4.bin", dds_image({8, 4, 1, "DXT1", 0, -1})),
         "failed to load dds image: Image data is truncated"},
        // Only web addresses are fetched, and redirects are not followed.
        {"file", "file://" + dir.file("a.dds"), "Failed to perform download. Error 1: "},
        {"ftp", "ftp://127.0.0.1/x", "Failed to perform download. Error 1: "},
        {"redirect to a file", web_url("redirect"), nullptr,
         "is no image: the server answered HTTP status 30"},
    };
    URLLoader &l = loader();
    // A nonzero key and version for each case would allow caching, which gives the empty cache
    // file below its meaning.
    u64 key = 100;
    for (const auto &c : cases) {
        URLLoaderJob *job = load(l, c.url, key, 1);
        ASSERT_TRUE(update_until_done(l, job)) << c.what;
        EXPECT_EQ(job->success.load(), 0) << c.what;
        EXPECT_EQ(job->texture_created, 0) << c.what;
        // An image that does not load is named by its address.
        std::string logged = c.logged ? c.logged : "";
        const std::string image = "failed to load dds image: ";
        // Puts the address into the expected text: "failed to load dds image: X" becomes "failed
        // to load dds image from 'url': X".
        if (logged.rfind(image, 0) == 0)
            logged = "failed to load dds image from '" + c.url + "': " + logged.substr(image.size());
        const std::string line = c.logged ? logged
                                 : c.status
                                     ? "Data downloaded from '" + c.url + "' " + c.status
                                     : "Data downloaded from '" + c.url + "' is not a DDS or GNF image";
        EXPECT_TRUE(log.contains("[URLLoader] " + line)) << c.what << "\n" << log.text;
        // Checked for jobs that failed in the download or were refused as no image. For the GNF
        // and truncated cases the cache is left unasserted.
        if (!c.logged || strstr(c.logged, "Error")) {
            EXPECT_EQ(cache_file(key), "") << c.what << ": nothing is cached";
        }
        l.unload(job);
        ++key;
    }
}

// Downloads run side by side: a stalled server holds only its own, which then times out naming
// its URL and the reason.
TEST_F(URLLoaderTest, AStalledServerHoldsOnlyItsOwnDownloadAndTimesOut) {
    // In order: connect timeout in ms, low speed time in s, transfer timeout in ms, size limit.
    // The 500 ms must leave the second download time to finish first, or the check that the
    // stalled one is still running would not hold.
    const url_loader::Limits limits = {300, 30, 500, url_loader::MAX_DOWNLOAD_SIZE};
    url_loader::set_limits(&limits);
    GatedHttpServer silent("never sent");
    URLLoader &l = loader();
    // Started before the other job, so a loader that ran downloads one after another would hold
    // that one up.
    URLLoaderJob *stalled = load(l, silent.url("/a.dds"));
    URLLoaderJob *next = load(l, file_url("b.dds", dds_image({4, 4, 1, "DXT1"})));
    ASSERT_TRUE(update_until_done(l, next));
    EXPECT_EQ(next->success.load(), 1);
    EXPECT_EQ(stalled->done.load(), 0) << "the later job did not wait for the stalled one";
    ASSERT_TRUE(update_until_done(l, stalled));
    EXPECT_EQ(stalled->success.load(), 0);
    EXPECT_TRUE(log.contains("[URLLoader] Failed to perform download. Error 28: Operation timed out"))
        << log.text;
    EXPECT_TRUE(log.contains("(from '" + silent.url("/a.dds") + "')")) << log.text;
}

TEST_F(URLLoaderTest, ADownloadAboveTheSizeLimitFailsAndIsNotCached) {
    const std::string image = dds_image({4, 4, 1, "DXT1"});
    // The limit is exactly the image's size: the image itself passes and one byte more fails. Each
    // is served with and without a stated length, so both ways of noticing the excess are covered.
    const url_loader::Limits limits = {url_loader::CONNECT_TIMEOUT_MS, url_loader::LOW_SPEED_TIME_S,
                                       url_loader::TRANSFER_TIMEOUT_MS, u32(image.size())};
    url_loader::set_limits(&limits);
    dir.write("exact.dds", image);
    dir.write("over.dds", image + "x");
    const struct {
        const char *path;
        bool passes;
    } cases[] = {
        {"exact.dds", true}, {"bare/exact.dds", true}, {"over.dds", false}, {"bare/over.dds", false}};
    URLLoader &l = loader();
    u64 key = 200;
    for (const auto &c : cases) {
        const std::string url = web_url(c.path);
        URLLoaderJob *job = load(l, url, key, 1);
        ASSERT_TRUE(update_until_done(l, job)) << c.path;
        EXPECT_EQ(job->success.load(), c.passes ? 1 : 0) << c.path;
        EXPECT_EQ(cache_file(key), c.passes ? image : "") << c.path;
        if (!c.passes) {
            EXPECT_TRUE(log.contains("[URLLoader] Data downloaded from '" + url + "' is larger than " +
                                     std::to_string(image.size()) + " bytes"))
                << c.path << "\n"
                << log.text;
        }
        l.unload(job);
        ++key;
    }

    // A cached file above the limit is a miss: the image is fetched again.
    {
        const std::string over = image + "x";
        // Storing directly bypasses the loader's own limit. The cache is shared with the loaders'
        // work, so access needs this lock, and the scope gives it back before the next job needs
        // the cache.
        ScopedLock lock(url_loader::image_cache_lock());
        url_image_cache::store(*url_loader::image_cache(), reinterpret_cast<const u8 *>(over.data()),
                               u32(over.size()), 300, 1);
    }
    // Other requests came before, so the test compares with this count: one more shows that the
    // image was fetched again, not read from the cache.
    const int before = files->requests();
    URLLoaderJob *job = load(l, web_url("exact.dds"), 300, 1);
    ASSERT_TRUE(update_until_done(l, job));
    EXPECT_EQ(job->success.load(), 1);
    EXPECT_EQ(files->requests(), before + 1);
    EXPECT_EQ(cache_file(300), image);
}

TEST_F(URLLoaderTest, ALoaderCountsAsASocketUserWhileItLives) {
    const u32 before = socket_users();
    URLLoader &l = loader();
    EXPECT_EQ(socket_users(), before + 1);
    destroy(l);
    EXPECT_EQ(socket_users(), before);
}

TEST_F(URLLoaderTest, ACachedImageIsUsedWithoutADownloadAlsoInTheNextRun) {
    const std::string image = dds_image({4, 4, 1, "DXT1"});
    const std::string url = file_url("a.dds", image);
    {
        URLLoader &l = loader();
        URLLoaderJob *job = load(l, url, 42, 7);
        ASSERT_TRUE(update_until_done(l, job));
        ASSERT_EQ(job->success.load(), 1);
        EXPECT_EQ(cache_file(42), image);
        // The database is already on disk while the loader lives, so saving does not wait for the
        // last loader to go.
        EXPECT_NE(dir.read("saves/image_cache/cache_database.dat"), "");

        // With the file gone the server can answer only 404, so any success from here on comes
        // from the cache.
        unlink(dir.file("a.dds").c_str());
        URLLoaderJob *again = load(l, url, 42, 7);
        ASSERT_TRUE(update_until_done(l, again));
        EXPECT_EQ(again->success.load(), 1) << "read from the cache";
        destroy(l); // the last loader: the cache goes, its database saved
    }
    URLLoader &next = loader();
    URLLoaderJob *job = load(next, url, 42, 7);
    ASSERT_TRUE(update_until_done(next, job));
    EXPECT_EQ(job->success.load(), 1);
    EXPECT_EQ(job->texture.width, 4u);
}

TEST_F(URLLoaderTest, AKeyOrVersionOfZeroAlwaysDownloadsAndCachesNothing) {
    const std::string cached = dds_image({4, 4, 1, "DXT1"});
    URLLoader &l = loader();
    URLLoaderJob *first = load(l, file_url("cached.dds", cached), 42, 7);
    ASSERT_TRUE(update_until_done(l, first));
    ASSERT_EQ(cache_file(42), cached);

    // The cached image is 4 wide and this one 8, so the width shows which was used. In the case
    // {42, 0} the key is cached, and the zero version alone forces the download.
    const std::string url = file_url("fresh.dds", dds_image({8, 8, 1, "DXT1"}));
    const struct { u64 key, version; } cases[] = {{0, 7}, {42, 0}, {0, 0}};
    for (const auto &c : cases) {
        URLLoaderJob *job = load(l, url, c.key, c.version);
        ASSERT_TRUE(update_until_done(l, job));
        EXPECT_EQ(job->texture.width, 8u) << c.key << " " << c.version << ": downloaded";
        EXPECT_EQ(cache_file(42), cached);
        EXPECT_EQ(cache_file(0), "");
    }
    ScopedLock lock(url_loader::image_cache_lock());
    EXPECT_EQ(url_loader::image_cache()->entries.count, 1u);
}

TEST_F(URLLoaderTest, UnloadingAPendingJobOnlyMarksItAndTheUpdateAfterItFinishedRemovesIt) {
    GatedHttpServer server(dds_image({4, 4, 1, "DXT1"}));
    URLLoader &l = loader();
    URLLoaderJob *job = load(l, server.url("/picture.dds"));
    // Waits until the request is on the server, so the job is surely in mid-transfer when it is
    // unloaded.
    ASSERT_TRUE(poll_until([&] { return server.requests() == 1; }));

    l.unload(job);
    l.update();
    EXPECT_TRUE(l.owns(job)) << "still downloading";
    EXPECT_EQ(job->unload_requested, 1);

    server.open_gate();
    ASSERT_TRUE(poll_until([&] {
        l.update();
        return !l.owns(job);
    }));
    EXPECT_EQ(live_textures(), 0) << "its texture was released";
}

TEST_F(URLLoaderTest, DestroyingALoaderAbortsItsTransferAndFreesEveryJob) {
    GatedHttpServer server("never sent");
    // The loader's own allocations go through this child allocator, which must outlive the loader;
    // a total of 0 after its destruction shows that nothing was left.
    ChildAllocator counted("url_loader_test", memory_globals::default_allocator());
    URLLoader *l = make_new<URLLoader>(memory_globals::default_allocator(), *threads,
                                       renderer->render_interface, counted);

    // Done and collected but never unloaded, with a texture.
    URLLoaderJob *finished =
        l->load_texture(file_url("a.dds", dds_image({4, 4, 1, "DXT1"})).c_str(), 0, 0, "a");
    ASSERT_TRUE(update_until_done(*l, finished));
    ASSERT_EQ(live_textures(), 1);
    // One transfer in progress, one behind it.
    const std::string url = server.url("/slow.dds");
    l->load_texture(url.c_str(), 0, 0, "b");
    l->load_texture(url.c_str(), 0, 0, "c");
    ASSERT_TRUE(poll_until([&] { return server.requests() == 1; }));
    // Shows that the loader does allocate here, without which the later total of 0 would prove
    // nothing.
    EXPECT_GT(counted.total_size(), 0u);

    // The server never answers: only an abort ends the transfer (error 42).
    make_delete(memory_globals::default_allocator(), l);
    EXPECT_TRUE(log.contains("Failed to perform download. Error 42"));
    EXPECT_EQ(server.requests(), 1) << "the queued job never started";
    EXPECT_EQ(counted.total_size(), 0u);
    EXPECT_EQ(live_textures(), 0);
}

TEST_F(URLLoaderTest, TwoLoadersShareTheCache) {
    const std::string url = file_url("a.dds", dds_image({4, 4, 1, "DXT1"}));
    URLLoader &a = loader();
    URLLoader &b = loader();
    // Both loaders store each of 50 keys, at the same time.
    const u32 keys = 50;
    std::vector<URLLoaderJob *> jobs;
    // Jobs 2n and 2n + 1 carry the same key to different loaders: 0 and 1 both use key 1000, 98
    // and 99 both 1049.
    for (u32 i = 0; i < 2 * keys; ++i)
        jobs.push_back(load(i % 2 ? b : a, url, 1000 + i / 2, 1));
    for (u32 i = 0; i < 2 * keys; ++i) {
        ASSERT_TRUE(update_until_done(i % 2 ? b : a, jobs[i]));
        EXPECT_EQ(jobs[i]->success.load(), 1);
    }
    destroy(a);
    EXPECT_NE(url_loader::image_cache(), nullptr) << "kept while a loader lives";
    destroy(b);
    EXPECT_EQ(url_loader::image_cache(), nullptr);

    // The database lists every key once, and the next run reads them all back.
    const std::string database = dir.read("saves/image_cache/cache_database.dat");
    // A header of 8 bytes and 50 entries of 20 make 1008. An entry written twice would add 20
    // more.
    ASSERT_EQ(database.size(), 8u + 20u * keys);
    std::set<u64> stored;
    for (u32 i = 0; i < keys; ++i) {
        u64 key;
        // Keys start at 8, 28, 48 and so on, not all multiples of 8, so the bytes are copied out
        // rather than read in place.
        memcpy(&key, database.data() + 8 + 20 * i, 8);
        stored.insert(key);
    }
    EXPECT_EQ(stored.size(), keys);
    EXPECT_EQ(*stored.begin(), 1000u);
    URLLoader &next = loader();
    // This address has no file, so a download would fail; the last key, 1049, must come from the
    // cache.
    URLLoaderJob *job = load(next, web_url("none.dds"), 1000 + keys - 1, 1);
    ASSERT_TRUE(update_until_done(next, job));
    EXPECT_EQ(job->success.load(), 1) << "read from the cache";
}

TEST_F(URLLoaderTest, WithoutASaveSystemNothingIsCached) {
    destroy_save_system(saves);
    saves = nullptr;
    URLLoader &l = loader();
    // Key and version are both nonzero, so only the missing save system keeps the image out of a
    // cache.
    URLLoaderJob *job = load(l, file_url("a.dds", dds_image({4, 4, 1, "DXT1"})), 42, 7);
    ASSERT_TRUE(update_until_done(l, job));
    EXPECT_EQ(job->success.load(), 1);
    EXPECT_EQ(url_loader::image_cache(), nullptr);
}

} // namespace
