// The built engine on a copy of the sample whose boot script, once the crates rest, asks for them
// through an immediate overlap, a deferred overlap and a sphere swept down through the stack.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

// The two parts are joined as adjacent string literals, so ULM_RELEASE_RUNS must expand to a
// quoted string.
const char *const PHYSICS_QUERIES_OVERLAY = ULM_RELEASE_RUNS "/physics_queries";

// The expected log also fixes when each query answers. The immediate overlap and the sweep give
// their results on the spot, while the deferred overlap's callback has still received nil before
// the next update and gets its 3 actors only afterwards.
TEST(PhysicsQueriesRunTest, OverlapsAndASweepFindTheRestingCrates) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, PHYSICS_QUERIES_OVERLAY);
    // On failure the writer's own messages are printed from stderr.txt, since the status alone
    // does not say which file was refused.
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // The stack is crates 1 (bottom) to 3 (top): the sweep meets them from the top down, then the ground.
    expect_in_order(
        run.log,
        {"[Lua] Physics queries: immediate overlap found 1: crate 1",
         "[Lua] Physics queries: sweep hit 1: crate 3 at", "[Lua] Physics queries: sweep hit 2: crate 2 at",
         "[Lua] Physics queries: sweep hit 3: crate 1 at", "[Lua] Physics queries: sweep hit 4: ground at",
         "[Lua] Physics queries: overlap callback before the next update: nil",
         "[Lua] Physics queries: wind at the crates 3.00 2.00 2.00, far away 0.00 0.00 0.00",
         "[Lua] Physics queries: overlap callback received 3 actors",
         "[Lua] Physics queries: wind a frame later 3.00 2.00 3.00",
         "[Lua] Physics queries: wind after the gust 0.00 0.00 0.00"});
    // A warning need not change the exit status, so both outputs are searched for one even after a
    // run that ended with 0.
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
}

TEST(PhysicsQueriesRunTest, TheDataWriterNamesTheLineOfABadVectorField) {
    const char *cases[][2] = {
        {"terms = []\n", "fields/bad.vector_field: line 1: the vector field has no `terms`"},
        {"terms = [\n{ add = [1, 0, 0] }\n]\n", "fields/bad.vector_field: line 2:"},
        {"terms = [\n{ add = [1, 0, 0, 0] }\n{ add = [1, 0, 0, 0] scale = \"speed\" }\n]\n",
         "fields/bad.vector_field: line 3: term 2: `scale` is not \"time\""},
        {"terms = [{ add = [1, 0, 0, 0] size = 2 }]\n", "fields/bad.vector_field: line 1:"},
        {"code = [\n\"add result, result, [1, 0, 0, 0]\"\n\"blow result, result, r2\"\n]\n",
         "fields/bad.vector_field: line 3: the vector field's code does not assemble: `blow` is no "
         "instruction"},
        {"code = [\"add [1, 0, 0, 0], result, result\"]\n", "fields/bad.vector_field: line 1:"},
        {"code = [\n\"add result, result, 1\"\n2\n]\n",
         "fields/bad.vector_field: line 3: the vector field: a line of `code` is not a string"},
        {"code = []\n", "fields/bad.vector_field: line 1: the vector field's `code` is empty"},
        {"code = [\"add result, result, 1\"]\nterms = [{ add = [1, 0, 0, 0] }]\n",
         "fields/bad.vector_field: line 1: the vector field has both `code` and `terms`"},
    };
    // A fresh folder for each case keeps one case's stderr.txt and data from answering for the
    // next.
    for (const auto &c : cases) {
        TempDirectory folder;
        const fs::path source = fs::path(folder.path) / "source";
        fs::create_directories(source / "fields");
        folder.write("source/settings.ini", "boot_package = \"boot\"\n");
        // The messages name the file by its path below the source folder, so this path and the
        // expected texts must change together.
        folder.write("source/fields/bad.vector_field", c[0]);
        // Non-fatal checks let the remaining cases run after a failure, and the streamed field
        // text tells which case it was.
        EXPECT_EQ(write_game_data(source, folder.path), 1) << c[0];
        EXPECT_THAT(read_whole_file(fs::path(folder.path) / "stderr.txt"), testing::HasSubstr(c[1])) << c[0];
    }
}

} // namespace
} // namespace tarrowen::test
