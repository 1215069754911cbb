/*
 * Checks loading of compiled physics property data and the template lookups on the result. A
 * writer turns records into bytes, the fixture loads them through an archive, and the tests query
 * the tables by id or read the crash message when the bytes are bad. Sound data goes through the
 * fixture's own allocator, which must be empty at the end; data meant to crash the load uses a
 * separate one, because a stopped load can leave blocks behind.
 */
#include "engine/physics/physics_properties.h"

#include "foundation/config/global_allocators.h"
#include "foundation/utility/log_capture.h"
#include "game_data/physics_properties_writer.h"
#include "support/archive_over.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::HasSubstr;
namespace w = physics_properties_writer;

namespace {

class PhysicsPropertiesTest : public WithGlobalAllocators {
protected:
    // Crash tests leave the pointer null, so there is nothing to destroy and the total must be
    // zero without it.
    ~PhysicsPropertiesTest() override {
        if (properties) physics_properties::destroy(nullptr, properties, allocator, nullptr);
        EXPECT_EQ(allocator.total_size(), 0u);
    }
    PhysicsProperties &load(const w::Properties &p) {
        ArchiveOver in(allocator, w::write(p));
        const IdString64 name("global");
        // There is one slot, so a test may load once: a second load would overwrite the pointer
        // and the first set would show up as leaked memory. The archive ends with this function,
        // so the tables are read after it is gone.
        properties = static_cast<PhysicsProperties *>(
            physics_properties::load(nullptr, &name, in.archive, allocator, nullptr));
        return *properties;
    }
    // The crash message of loading damaged data. What the load had made when it stopped is freed
    // with the allocator.
    std::string crash_of(const std::vector<uint8_t> &bytes) {
        // Declared outside the inner block so that it outlives the archive built on it; the blocks
        // are swept only after the archive has ended.
        TestAllocator loads;
        std::string message;
        {
            CrashCapture crash;
            ArchiveOver in(loads, bytes);
            const IdString64 name("global");
            crash.exit_code_of([&] { physics_properties::load(nullptr, &name, in.archive, loads, nullptr); });
            // With no report the message stays empty, and the caller's substring check fails.
            if (!crash.reports.empty()) message = crash.reports[0].message;
        }
        for (auto &b : loads.blocks)
            free(b.first);
        return message;
    }

    TestAllocator allocator;
    PhysicsProperties *properties = nullptr;
};

// Three templates per table, ids 10, 20, 30: the ends are found, the gap and the outsides are not.
w::Properties three_of_each() {
    w::Properties p;
    for (uint32_t id : {10u, 20u, 30u}) {
        // Values differ per record so that a lookup hitting the wrong one shows. The shifts by 40
        // and 33 put the ids above bit 31, where a filter cut to 32 bits would read as 0.
        const float f = float(id);
        p.materials.push_back({id, f, f + 1, 0.5f, 900, 1, 3});
        p.shapes.push_back({id, id, uint64_t(id) << 40, id});
        p.actors.push_back({id, 1, f, 0.2f, {1, 2, 3}, 0.3f, 0.4f});
        p.filters.push_back({id, id, uint64_t(id) << 33});
    }
    p.material_list = {10, 30};
    p.tire_types = {7};
    p.tires = {{7, {0.5f, 0.75f}}};
    return p;
}

TEST_F(PhysicsPropertiesTest, LookupsFindTheEndsOfEachTableAndFallBackInTheGaps) {
    PhysicsProperties &p = load(three_of_each());
    for (u32 id : {10u, 30u}) {
        EXPECT_EQ(p.material_template(IdString32(id)).dynamic_friction, float(id));
        EXPECT_EQ(p.material_template(IdString32(id)).restitution_combine_mode, 3u);
        EXPECT_EQ(p.shape_template(IdString32(id)).a, u64(id) << 40);
        EXPECT_EQ(p.actor_template(IdString32(id)).mass, float(id));
        ASSERT_TRUE(physics_properties::has_collision_filter(p, IdString32(id)));
        EXPECT_EQ(physics_properties::collision_filter(p, IdString32(id)).b, u64(id) << 33);
    }
    ASSERT_EQ(p.tire_friction.size(), 1u);
    EXPECT_EQ(p.tire_friction[0].values.size(), 2u);

    LogCapture log;
    // Before the first id, between 10 and 20, and after the last; in the log they appear in hex,
    // ending in 05, 0f and 23. The material records hold neither 1000 nor 0.2, so a neighbouring
    // record cannot pass for the default.
    for (u32 id : {5u, 15u, 35u}) {
        const PhysicsMaterialTemplate m = p.material_template(IdString32(id));
        EXPECT_EQ(m.density, 1000.0f);
        EXPECT_EQ(m.restitution, 0.2f);
        EXPECT_EQ(p.shape_template(IdString32(id)).flags, 0u);
        const ActorTemplate a = p.actor_template(IdString32(id));
        EXPECT_EQ(a.min_inertia_ratio, 0.1f);
        EXPECT_EQ(a.angular_damping, 0.05f);
        EXPECT_FALSE(physics_properties::has_collision_filter(p, IdString32(id)));
    }
    const std::string text = log.text();
    EXPECT_THAT(text,
                HasSubstr("error:   [PhysicsProperties] Material template `#ID[0000000f]` does not exist, "
                          "substituting default"));
    EXPECT_THAT(text, HasSubstr("Shape template `#ID[00000005]` does not exist, substituting default"));
    EXPECT_THAT(text, HasSubstr("Actor template `#ID[00000023]` does not exist, substituting default"));
}

TEST_F(PhysicsPropertiesTest, EmptyTablesLoadAndEveryLookupFallsBack) {
    PhysicsProperties &p = load({});
    LogCapture log;
    EXPECT_EQ(p.material_template(IdString32(1u)).static_friction, 0.1f);
    EXPECT_EQ(p.actor_template(IdString32(1u)).linear_damping, 0.01f);
    EXPECT_EQ(p.shape_template(IdString32(1u)).b, 0u);
    EXPECT_FALSE(physics_properties::has_collision_filter(p, IdString32(1u)));
    EXPECT_THAT(log.text(), HasSubstr("Actor template `#ID[00000001]` does not exist"));
}

TEST_F(PhysicsPropertiesTest, OtherVersionsStopWithTheCommonVersionError) {
    // One below and one above the supported 12: newer data is refused as well as older.
    for (uint32_t version : {11u, 13u}) {
        w::Properties p;
        p.version = version;
        const std::string message = crash_of(w::write(p));
        EXPECT_THAT(message, HasSubstr("compiled `physics_properties` data"));
        EXPECT_THAT(message, HasSubstr("wants version `12`,\nbut found version `" + std::to_string(version)));
    }
}

TEST_F(PhysicsPropertiesTest, DamagedDataIsFatalNamingTheResourceAndTheFault) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *fault;
    };
    std::vector<uint8_t> past_end = w::write({});
    past_end[4] = 200; // 200 material templates in a few bytes
    w::Properties unsorted = three_of_each();
    // The ids become 30, 20, 10. Record 1 is the first one smaller than the record before it,
    // hence the index in the message.
    std::swap(unsorted.shapes[0], unsorted.shapes[2]);
    w::Properties short_row = three_of_each();
    short_row.tires[0].friction.pop_back();
    w::Properties unsorted_filters = three_of_each();
    // The ids become 10, 40, 30, so only the last pair is out of order and the check has to reach
    // the end of the table.
    unsorted_filters.filters[1].id = 40;
    const Case cases[] = {
        {"count past the end", past_end, "the material template count 200 runs past the data"},
        {"unsorted shapes", w::write(unsorted),
         "the shape templates are not sorted by ascending id (record 1)"},
        {"unsorted filters", w::write(unsorted_filters), "the collision filters are not sorted"},
        {"short tire row", w::write(short_row), "tire friction #ID[00000007] has 1 values for 2 materials"},
    };
    for (const Case &c : cases) {
        const std::string message = crash_of(c.bytes);
        EXPECT_THAT(message, HasSubstr("Damaged physics_properties")) << c.what;
        EXPECT_THAT(message, HasSubstr(c.fault)) << c.what;
    }
}

} // namespace
