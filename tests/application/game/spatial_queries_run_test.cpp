// The built engine on a copy of the sample whose boot script puts the resting crates into a
// broadphase, walks a flock across the level's navigation mesh, steers a swarm and searches the mesh.
#include "engine_run_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarrowen::test {
namespace {

const char *const SPATIAL_QUERIES_OVERLAY = ULM_RELEASE_RUNS "/spatial_queries";

// The text after the first line holding `prefix`, to the end of that line ("" when none).
std::string after(const std::string &log, const std::string &prefix) {
    // The match is the first one in the log, and the result starts right behind the prefix, so
    // callers put the separating space into the prefix. For a log "a: 1 2\nb: 3" and prefix "a: "
    // the result is "1 2".
    const size_t at = log.find(prefix);
    if (at == std::string::npos) return "";
    const size_t from = at + prefix.size();
    // On a last line without a newline, find gives npos; npos - from is still a count larger than
    // what is left, and substr cuts it at the end of the log.
    return log.substr(from, log.find('\n', from) - from);
}

TEST(SpatialQueriesRunTest, CratesCrowdsAndSearchesAnswerTheScript) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, SPATIAL_QUERIES_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = finish_in(folder.path, start_in(folder.path, {copy_engine(folder.path)}), 300);
    ASSERT_EQ(run.status, 0) << run.errors << run.log;
    const std::string p = "[Lua] Spatial queries: ";

    // Hits nearest first; crate 1 is gone once removed.
    std::vector<std::string> order;
    std::vector<float> distances;
    const std::string first = after(run.log, p + "broadphase round the pile: 4 hits: ");
    // Each pass reads one hit; the step of 6 is the length of "crate ", so the next find starts
    // behind the match just read and cannot return it again.
    for (size_t at = 0; (at = first.find("crate ", at)) != std::string::npos; at += 6) {
        int crate = 0;
        float d = 0;
        ASSERT_EQ(sscanf(first.c_str() + at, "crate %d (%f)", &crate, &d), 2) << first;
        order.push_back(std::to_string(crate));
        distances.push_back(d);
    }
    // order[0] and order[1] are indexed below, so a short list has to stop the test here. A log
    // with a hit count other than 4 misses the prefix, leaves the text empty and ends here too.
    ASSERT_EQ(order.size(), 4u) << run.log;
    for (size_t i = 1; i < distances.size(); ++i)
        EXPECT_LE(distances[i - 1], distances[i]) << first;
    EXPECT_EQ(order[0], "1") << "the bottom crate lies nearest the ground under the pile";
    const std::string second = after(run.log, p + "broadphase after removing crate 1: 3 hits: ");
    // The trailing space keeps a number such as 10 from matching. An empty text would pass this
    // line by itself; the next one, which needs the second nearest crate of the first query,
    // catches a missing log line.
    EXPECT_EQ(second.find("crate 1 "), std::string::npos) << run.log;
    EXPECT_NE(second.find("crate " + order[1]), std::string::npos) << run.log;
    EXPECT_EQ(after(run.log, p + "only the loose crate: "), "1");

    // Every agent ends near its goal, on the mesh's surface.
    const float goals[5][2] = {{15, 5}, {15, 7}, {5, 5}, {5, 7}, {10, 4.5f}};
    for (int i = 0; i < 5; ++i) {
        // The script counts agents from 1, the table from 0: agent 1 is held against goals[0],
        // (15, 5).
        const std::string at = after(run.log, p + "update 90 agent " + std::to_string(i + 1) + " at ");
        float x, y, z;
        char polygon[16] = "";
        // The width 15 leaves room for the terminator in polygon's 16 characters. An agent off the
        // mesh, logged as "nil", still gives four conversions, so the text is compared separately
        // below.
        ASSERT_EQ(sscanf(at.c_str(), "%f %f %f on polygon %15s", &x, &y, &z, polygon), 4) << run.log;
        EXPECT_LE(std::hypot(x - goals[i][0], y - goals[i][1]), 0.3f)
            << "agent " << i + 1 << ": " << at << "\n"
            << run.log;
        // The comparison is exact, on the number as printed: a height that the log rounds to zero
        // passes.
        EXPECT_EQ(z, 0.0f) << at;
        EXPECT_STRNE(polygon, "nil") << at;
    }
    // Of the earlier updates only the presence of agent 1's line is checked, not where the agent
    // was.
    for (const char *update : {"update 30 agent 1 at ", "update 60 agent 1 at "})
        EXPECT_NE(after(run.log, p + update), "") << update;

    // The swarm closed on its target.
    float before[3], now[3];
    ASSERT_EQ(sscanf(after(run.log, p + "swarm of 50 boids centred at ").c_str(), "%f %f %f", before,
                     before + 1, before + 2),
              3)
        << run.log;
    ASSERT_EQ(sscanf(after(run.log, p + "swarm centred at ").c_str(), "%f %f %f", now, now + 1, now + 2), 3);
    // The target is the point (10, 0, 1), and the distance is taken in all three axes. The swarm
    // has to end more than 1 closer to it than it began.
    auto to_target = [](const float *c) { return std::hypot(c[0] - 10, c[1], c[2] - 1); };
    EXPECT_LT(to_target(now), to_target(before) - 1) << run.log;

    // The stacked crates pair with their neighbours in the stack, the loose one with none.
    const std::string pairs = after(run.log, p + "intersecting crates: ");
    std::vector<std::pair<int, int>> found;
    for (const char *at = pairs.c_str(); *at;) {
        int a, b, used = 0;
        // %n stores how many characters were read and is not counted in the result, so 2 means a
        // whole pair. From "2 1 3 2" the first pass takes "2 1" and moves 3 on, the second takes "
        // 3 2" and moves 4. Anything but white space between pairs ends the loop.
        if (sscanf(at, "%d %d%n", &a, &b, &used) != 2) break;
        found.push_back({std::min(a, b), std::max(a, b)});
        at += used;
    }
    // With the smaller number first in each pair and the pairs sorted, the order in which the
    // script reports them does not matter; a pair reported twice or one with another crate still
    // fails the comparison.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}})) << pairs;

    expect_in_order(run.log,
                    {p + "search 1 to 3: 1 2 3", p + "funnel: ends 7 6, starts 2 3",
                     p + "obstructed search 1 to 3: 0 polygons", p + "obstructed partial search 1 to 3: 1"});
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
}

TEST(SpatialQueriesRunTest, TheDataWriterNamesTheLineOfABadNavigationPolygon) {
    const char *cases[][2] = {
        {"navigation_mesh = {\nvertices = [[0, 0, 0], [1, 0, 0], [1, 1, 0]]\npolygons = [\n[0, 1, 3]\n]\n}\n",
         "levels/bad.level: line 4: the navigation mesh: polygon 1 names vertex 3, past the 3 vertices"},
        {"navigation_mesh = {\nvertices = [[0, 0, 0], [1, 0, 0], [1, 1, 0]]\npolygons = [\n[0, 1, 2]\n[0, "
         "1]\n]\n}\n",
         "levels/bad.level: line 5: the navigation mesh: polygon 2 has 2 vertices (expected 3 to 6)"},
        {"navigation_mesh = {\nvertices = [[0, 0, 0], [1, 0, 0], [1, 1, 0]]\npolygons = [\n[0, 1, 2, 0, 1, "
         "2, 0]\n]\n}\n",
         "levels/bad.level: line 4: the navigation mesh: polygon 1 has 7 vertices"},
        {"navigation_mesh = {\nvertices = [[0, 0]]\npolygons = [[0, 0, 0]]\n}\n",
         "levels/bad.level: line 2: the navigation mesh: a vertex is not [<x>, <y>, <z>]"},
    };
    for (const auto &c : cases) {
        TempDirectory folder;
        const fs::path source = fs::path(folder.path) / "source";
        fs::create_directories(source / "levels");
        folder.write("source/settings.ini", "boot_package = \"boot\"\n");
        folder.write("source/levels/bad.level", c[0]);
        EXPECT_EQ(write_game_data(source, folder.path), 1) << c[0];
        // Only a part of the error output has to match, so other text round the message is
        // allowed.
        EXPECT_THAT(read_whole_file(fs::path(folder.path) / "stderr.txt"), testing::HasSubstr(c[1])) << c[0];
    }
}

} // namespace
} // namespace tarrowen::test
