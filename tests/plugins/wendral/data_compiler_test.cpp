/*
 * Runs the development build's data-compiler entry points against a fake host and checks what they
 * register, return and ask for. The fixture loads the plug-in and lets it register, and the tests
 * then call the recorded compile and scan callbacks directly. Both sides share the host object: a
 * test sets its inputs there, such as the read result or the existing sources, and afterwards
 * reads back the logged calls.
 */
#include "wendral_test_support.h"

#include <cstring>

namespace tarrowen::test {
namespace {

// The development plug-in in a data-compiler host: its compiler and level scanner.
class WendralDataCompilerTest : public WendralPluginTest {
protected:
    void SetUp() override {
        load(Build::dev);
        record().setup_data_compiler(FakeHost::query);
        // A fatal failure here skips the test body, so the tests can index entry 0 unchecked;
        // TearDown still runs.
        ASSERT_EQ(host.compilers.size(), 1u);
        ASSERT_EQ(host.scanners.size(), 1u);
    }
    void TearDown() override {
        record().shutdown_data_compiler();
        record().shutdown_plugin();
        WendralPluginTest::TearDown();
    }
};

TEST_F(WendralDataCompilerTest, RegistersTheNavDataCompilerAndTheLevelScanner) {
    EXPECT_EQ(host.compilers[0].type, "navdata");
    EXPECT_EQ(host.compilers[0].version, 1u);
    EXPECT_NE(host.compilers[0].compile, nullptr);
    EXPECT_EQ(host.scanners[0].type, "level");
    EXPECT_EQ(host.scanners[0].value, 0xE282145Cu);
    EXPECT_EQ(host.scanners[0].second, nullptr);
    EXPECT_NE(host.scanners[0].scan, nullptr);

    // The game set up in the same host starts the running kit again: nothing to report.
    record().setup_game(FakeHost::query);
    record().shutdown_game();
    // The streamed index is evaluated only on failure, when at least one line exists.
    EXPECT_TRUE(wendral_lines(log).empty()) << wendral_lines(log)[0];
}

TEST_F(WendralDataCompilerTest, CompilingCopiesTheSourceAndHandsBackAFailedRead) {
    const AllocatorApi &engine = *host.engine_allocators;
    host.compile_allocator = engine.make_plugin_allocator("compile results");
    // An opaque handle: the compiler has to pass this same pointer on to the host's read, which
    // read_inputs confirms.
    auto *input = reinterpret_cast<DataCompileInput *>(&host);

    const char source[] = "navdata bytes";
    host.read = {};
    host.read.data = const_cast<char *>(source);
    // Counts the terminating null, so 14 bytes are copied.
    host.read.size = sizeof source;
    host.read.word2 = 9; // words of the read that the result does not carry
    const size_t before = host.allocations.size();
    const DataCompileResult copy = host.compilers[0].compile(input);
    EXPECT_EQ(host.read_inputs, std::vector<DataCompileInput *>{input});
    ASSERT_NE(copy.data, nullptr);
    EXPECT_NE(copy.data, source);
    EXPECT_EQ(copy.size, sizeof source);
    EXPECT_EQ(memcmp(copy.data, source, sizeof source), 0);
    // The OR is zero only if every field is, so the 9 in word2 must not leak through.
    EXPECT_EQ(copy.size_high | copy.word2 | copy.word3 | copy.error | copy.word5, 0u);
    ASSERT_EQ(host.allocations.size(), before + 1);
    EXPECT_EQ(host.allocations.back().allocator, host.compile_allocator);
    EXPECT_EQ(host.allocations.back().size, sizeof source);
    EXPECT_EQ(host.allocations.back().alignment, 4u);
    engine.deallocate(host.compile_allocator, copy.data);

    // Distinct values let the byte comparison catch a dropped or swapped field. The data pointer
    // is fake and must come back unread.
    host.read = {reinterpret_cast<void *>(0x1234), 7, 1, 2, 3, 0x55, 6};
    const DataCompileResult failed = host.compilers[0].compile(input);
    EXPECT_EQ(memcmp(&failed, &host.read, sizeof failed), 0);
    // The list logs allocations and does not shrink on deallocate, so an unchanged count means the
    // failed read allocated nothing.
    EXPECT_EQ(host.allocations.size(), before + 1);

    // Without memory for the copy the compile fails instead of writing through null.
    host.read = {const_cast<char *>(source), sizeof source, 0, 0, 0, 0, 0};
    host.refuse_allocations = true;
    const DataCompileResult refused = host.compilers[0].compile(input);
    EXPECT_EQ(refused.data, nullptr);
    EXPECT_NE(refused.error, 0u);
    engine.destroy_plugin_allocator(host.compile_allocator);
}

TEST_F(WendralDataCompilerTest, ALevelDependsOnTheNavDataOfItsName) {
    using Dependencies = std::vector<std::pair<std::string, std::string>>;
    // Only an extension after the last slash or backslash is replaced: "dir/x.y.level" loses
    // ".level" but keeps ".y", and the dot in "a.b/c" stays.
    const struct {
        const char *level, *asked;
        bool exists;
        const char *dependency; // null: none declared
    } cases[] = {
        {"levels/town.level", "levels/town.navdata", true, "levels/town"},
        {"levels/town.level", "levels/town.navdata", false, nullptr},
        {"a.b/c", "a.b/c.navdata", true, "a.b/c"},
        {"a.b\\c", "a.b\\c.navdata", true, "a.b\\c"},
        {"plain", "plain.navdata", true, "plain"},
        {"dir/x.y.level", "dir/x.y.navdata", true, "dir/x.y"},
    };
    auto *context = reinterpret_cast<DataCompileContext *>(&host);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        host.source_name = c.level;
        host.sources.clear();
        if (c.exists) host.sources.insert(c.asked);
        host.exists_asked.clear();
        host.dependencies.clear();
        // A missing nav data source is no error: the scan still returns 0, having asked once and
        // declared nothing.
        EXPECT_EQ(host.scanners[0].scan(context), 0);
        EXPECT_EQ(host.exists_asked, std::vector<std::string>{c.asked});
        EXPECT_EQ(host.dependencies,
                  (c.dependency ? Dependencies{{"navdata", c.dependency}} : Dependencies{}));
    }
    EXPECT_TRUE(wendral_lines(log).empty());
}

} // namespace
} // namespace tarrowen::test
