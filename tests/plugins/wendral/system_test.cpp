/*
 * Drives the plug-in's start and stop hooks against a fake host and checks what they leave in the
 * kit's global state. The development glue is linked into this program, so its first fixture reads
 * the kit's globals directly, while the release build is loaded as a library and judged only by
 * the allocators, allocations and log lines that the host records. The last test needs no host: it
 * binds the allocator adapter to a small malloc-backed table and follows one block through
 * shrinking, growing, a refused growth and its release.
 */
#include "wendral_test_support.h"

#include "wendral_plugin/engine_sys_alloc.h"
#include "wendral_plugin/nav_plugin_c_api.h"
#include "wendral_plugin/plugin_hooks.h"
#include "wendral_plugin/plugin_log.h"
#include "wendral_plugin/profiler_bridge.h"
#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/system.h"

#include <cstring>

namespace tarrowen::test {
namespace {

// Walks all 65536 ids and counts those with a descriptor. An id is a category times 256 plus the
// type within it, so category 4 covers 1024 to 1279. A category that goes missing changes the
// total.
uint32_t count_blob_types() {
    uint32_t n = 0;
    for (uint32_t id = 0; id < 256 * 256; ++id)
        if (Ostra::BlobRegistry::GetBlobTypeDescriptor(id)) ++n;
    return n;
}

// The glue linked into this program, development build, driven by its hooks as the engine would.
class WendralSystemTest : public WithGlobalAllocators {
protected:
    // The query passed to the hooks is a static function that answers through the current
    // FakeHost, so the fixture must hold one before setup_game runs.
    FakeHost host;
    LogCapture log;
};

TEST_F(WendralSystemTest, TheGameStartsTheKitWithTheEngineLogAndProfilerAndStopsIt) {
    wendral_plugin::setup_game(FakeHost::query);
    ASSERT_TRUE(Ostra::BaseSystem::IsInitialized());
    EXPECT_NE(wendral_plugin::system_api_in_use, nullptr);
    EXPECT_EQ(Ostra::Log::GetGlobalLog(), &wendral_plugin::plugin_log);
    EXPECT_EQ(Ostra::BaseSystem::GetPerfMarkerInterface(), &wendral_plugin::profiler_bridge);
    // Every runtime category and the mesh generator's (4).
    EXPECT_EQ(count_blob_types(), 111u);
    EXPECT_NE(Ostra::BlobRegistry::GetBlobTypeDescriptor(4 * 256), nullptr);
    EXPECT_TRUE(host.made.empty()) << "the development build's kit runs on its own allocator";

    Ostra::LogMessage(Ostra::LogMessageId_Warning, "%d cells\n", 3);
    // The first "warning" is the level of the log line, the second is part of the message text.
    // The trailing newline of the message adds no line of its own.
    EXPECT_EQ(wendral_lines(log), std::vector<std::string>{"warning: Warning: 3 cells"});
    Ostra::BaseSystem::GetPerfMarkerInterface()->BeginMarker("nav");
    Ostra::BaseSystem::GetPerfMarkerInterface()->EndMarker();
    EXPECT_EQ(host.profiler_calls, (std::vector<std::string>{"begin nav", "end"}));

    // Started again, as a data-compiler host that also runs the game does: no second category.
    const auto *system =
        static_cast<const wendral_plugin::NavSystemApi *>(wendral_plugin::get_c_api_table(0));
    EXPECT_EQ(system->init(FakeHost::query, ""), 1);
    EXPECT_EQ(count_blob_types(), 111u);

    wendral_plugin::shutdown_game();
    EXPECT_FALSE(Ostra::BaseSystem::IsInitialized());
    EXPECT_FALSE(Ostra::System::hasMemoryLeaks);
    EXPECT_EQ(wendral_plugin::system_api_in_use, nullptr);
    EXPECT_EQ(wendral_plugin::profiler_bridge.GetTable(), nullptr);
    // With the kit stopped this error must no longer reach the plug-in's log, so the count stays
    // at the one line from the warning above.
    Ostra::LogMessage(Ostra::LogMessageId_Error, "after shutdown\n");
    EXPECT_EQ(wendral_lines(log).size(), 1u);
}

class WendralReleaseSystemTest : public WendralPluginTest {
protected:
    void SetUp() override { load(Build::release); }
};

TEST_F(WendralReleaseSystemTest, TheKitLivesOnAnEngineAllocatorNamedWendral) {
    record().setup_game(FakeHost::query);
    ASSERT_EQ(host.made.size(), 1u);
    // The single entry is remembered here because the allocator's address is compared again after
    // shutdown, when only the host's records are left.
    EngineAllocator *wendral = host.made.begin()->first;
    EXPECT_EQ(host.made.begin()->second, "Wendral");
    EXPECT_GT(host.engine_allocators->total_allocated(wendral), 0u);
    for (const FakeHost::Allocation &a : host.allocations)
        EXPECT_EQ(a.allocator, wendral);

    // A second start keeps the running kit and its allocator.
    const auto *system = static_cast<const wendral_plugin::NavSystemApi *>(c_api(0));
    EXPECT_EQ(system->init(FakeHost::query, ""), 1);
    EXPECT_EQ(host.made.size(), 1u);

    record().shutdown_game();
    ASSERT_EQ(host.destroyed.size(), 1u);
    EXPECT_EQ(host.destroyed[0].first, wendral);
    // The host asks for the total just before it destroys the allocator, so 0 means that nothing
    // was left in it at that moment.
    EXPECT_EQ(host.destroyed[0].second, 0u) << "the kit gave its memory back before the allocator went";
    EXPECT_TRUE(wendral_lines(log).empty());
}

// Blocks of exactly the asked size, so that a copy past a block's end shows under the sanitizer.
struct ExactBlocks {
    // The table's functions are captureless lambdas and can reach only static state, so the live
    // blocks and the refusal switch are shared by whoever uses the table.
    static inline std::map<void *, uint64_t> live;
    static inline bool refuse = false;
    static AllocatorApi table() {
        AllocatorApi t = {};
        t.allocate = [](EngineAllocator *, uint64_t size, uint32_t) -> void * {
            if (refuse) return nullptr;
            void *p = malloc(size);
            live[p] = size;
            return p;
        };
        t.deallocate = [](EngineAllocator *, void *p) -> uint64_t {
            // The lookup comes before the free and throws for a pointer that is not live, so a
            // double free or a foreign pointer fails here.
            const uint64_t size = live.at(p);
            live.erase(p);
            free(p);
            return size;
        };
        return t;
    }
};

TEST(WendralEngineSysAlloc, ReallocationCopiesWhatFitsAndKeepsTheBlockWhenRefused) {
    const AllocatorApi table = ExactBlocks::table();
    wendral_plugin::EngineSysAlloc sys;
    sys.Bind(&table, nullptr);
    auto *p = static_cast<unsigned char *>(sys.Realloc(nullptr, 0, 64, 16));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i)
        p[i] = static_cast<unsigned char>(i);

    // Shrinking from 64 to 16 bytes may copy only 16, as the new block ends there. The old block
    // must be gone afterwards, which leaves one live entry.
    auto *smaller = static_cast<unsigned char *>(sys.Realloc(p, 64, 16, 16));
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(ExactBlocks::live.size(), 1u);
    EXPECT_EQ(ExactBlocks::live.at(smaller), 16u);
    // Growing from 16 to 100 bytes may read only 16 from the old block. The values 0 to 15 must
    // have survived both moves.
    auto *larger = static_cast<unsigned char *>(sys.Realloc(smaller, 16, 100, 16));
    ASSERT_NE(larger, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(larger[i], i);

    // A refused growth returns null and must leave the old 100 bytes allocated and unchanged,
    // since the caller still owns them. The switch is static, so it is turned back off at once.
    ExactBlocks::refuse = true;
    EXPECT_EQ(sys.Realloc(larger, 100, 200, 16), nullptr);
    ExactBlocks::refuse = false;
    EXPECT_EQ(ExactBlocks::live.count(larger), 1u);
    EXPECT_EQ(larger[15], 15);
    sys.Free(larger, 100, 16);
    EXPECT_TRUE(ExactBlocks::live.empty());
}

} // namespace
} // namespace tarrowen::test
