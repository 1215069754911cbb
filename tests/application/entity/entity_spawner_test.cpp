/*
 * Checks the path from compiled entity bytes through entity_resource::load to EntitySpawner::spawn
 * and the callbacks of the registered component types. A Journal serves as the callback context
 * and writes a line per call, so the tests can compare the order of calls and their arguments as
 * text. Load has to reject malformed layouts itself, because the spawner then walks the loaded
 * records. The refusal test therefore damages single bytes of well-formed resources and calls load
 * alone.
 */
#include "application/entity/entity_resource.h"
#include "application/entity/entity_spawner.h"
#include "entity_test_fixture.h"
#include "support/archive_over.h"
#include "support/bounded_allocator.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"
#include "game_data/entity_writer.h"

#include <gmock/gmock.h>
#include <string>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;
using entity_resource::NO_PARENT;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Records what the callbacks saw, in order.
struct Journal {
    EntityManager *entities;
    std::vector<std::string> lines;

    // `indices` picks places in `spawned` and does not hold entities itself. An entity that is not
    // alive yet gets a "!" after its number, so the expected lines also prove that entities exist
    // before their components are made. The data is logged as its size and its first word.
    static void spawn(void *context, const Entity *spawned, u32 n, const u32 *indices, const void *data,
                      u32 data_size) {
        auto &j = *static_cast<Journal *>(context);
        std::string line = "spawn";
        for (u32 i = 0; i < n; ++i)
            line += " " + std::to_string(spawned[indices[i]]) +
                    (j.entities->alive(spawned[indices[i]]) ? "" : "!");
        line += " data " + std::to_string(data_size) + ":" + std::to_string(*static_cast<const u32 *>(data));
        j.lines.push_back(line);
    }
    static void post_spawn(void *context, const Entity *spawned, u32 count, const u32 *parents) {
        std::string line = "post";
        // Parents are places in the same spawn, not entities. The cast to i32 makes NO_PARENT
        // print as -1.
        for (u32 i = 0; i < count; ++i)
            line += " " + std::to_string(spawned[i]) + "<" + std::to_string(i32(parents[i]));
        static_cast<Journal *>(context)->lines.push_back(line);
    }
};

const u32 MESH = IdString32("mesh").id(), TRANSFORM = IdString32("transform").id(),
          ACTOR = IdString32("actor").id();

std::vector<u8> word(u32 w) {
    return {u8(w), u8(w >> 8), u8(w >> 16), u8(w >> 24)};
}

class EntitySpawnerTest : public EntityTest {
protected:
    void SetUp() override {
        spawner.register_component_type("mesh", Journal::spawn, nullptr, &journal);
        spawner.register_component_type("transform", Journal::spawn, Journal::post_spawn, &journal);
    }
    // The loaded data is needed only during the spawn, so it is released before returning; the
    // entities live on in the manager.
    Entity spawn(const std::vector<u8> &resource) {
        ArchiveOver in(a, resource);
        const IdString64 name("entities/cart");
        void *data = entity_resource::load(nullptr, &name, in.archive, a, nullptr);
        const Entity first = spawner.spawn(data, this);
        a.deallocate(data);
        return first;
    }

    Journal journal{&entities, {}};
    EntitySpawner spawner{a, entities};
};

TEST_F(EntitySpawnerTest, OneEntityWithoutRecordsIsMadeAndReturned) {
    EXPECT_EQ(spawn(entity_resource_bytes({NO_PARENT}, {})), 1u);
    EXPECT_TRUE(entities.alive(1));
    EXPECT_TRUE(journal.lines.empty());
    // A resource without entities has no first entity to return, and 0 is not a live handle.
    EXPECT_EQ(spawn(entity_resource_bytes({}, {})), 0u);
}

TEST_F(EntitySpawnerTest, RecordsGoToTheirTypesAndPostSpawnRunsOncePerRecordAfterAll) {
    CapturedLog log;
    const Entity first =
        spawn(entity_resource_bytes({NO_PARENT, 0, 1}, {
                                                           {TRANSFORM, {2, 0}, word(7)},
                                                           {ACTOR, {1}, word(8)}, // not registered: skipped
                                                           {MESH, {1}, word(9)},
                                                           {ACTOR, {2}, word(8)},
                                                           {TRANSFORM, {1}, word(10)},
                                                       }));
    EXPECT_EQ(first, 1u);
    // The first record lists places 2 and 0, which are entities 3 and 1. Both transform records
    // spawn in resource order around the mesh, and only then come the two post-spawn calls. These
    // receive the whole spawn with its parents, not the entities of one record. The mesh type
    // registered no post-spawn function and so adds no line.
    EXPECT_THAT(journal.lines, ElementsAre("spawn 3 1 data 4:7", "spawn 2 data 4:9", "spawn 2 data 4:10",
                                           "post 1<-1 2<0 3<1", "post 1<-1 2<0 3<1"));
    // The skipped type is logged once.
    const std::string skipped =
        std::string("Skipping components of the unregistered type ") + IdString32(ACTOR).to_string();
    EXPECT_THAT(log.text, HasSubstr(skipped));
    EXPECT_EQ(log.text.find(skipped), log.text.rfind(skipped));
}

TEST_F(EntitySpawnerTest, DamagedResourcesAreRefusedAtLoadNamingThem) {
    // The header takes 88 bytes, with the entity count at 80 and the record count at 84. One
    // parent word follows, so the record starts at 92, with its size at 96 and its instance count
    // at 100. The words are little-endian and their values small, so changing the low byte changes
    // the whole number.
    std::vector<u8> short_record = entity_resource_bytes({NO_PARENT}, {{MESH, {0}, word(1)}});
    short_record[88 + 4 + 4] = 4; // record size 4: less than its own words
    std::vector<u8> odd_size = entity_resource_bytes({NO_PARENT}, {{MESH, {0}, word(1)}});
    odd_size[88 + 4 + 4] = 17;
    std::vector<u8> long_record = entity_resource_bytes({NO_PARENT}, {{MESH, {0}, word(1)}});
    long_record[88 + 4 + 4] = 24;
    std::vector<u8> many_instances = entity_resource_bytes({NO_PARENT}, {{MESH, {0}, word(1)}});
    many_instances[88 + 4 + 8] = 2;
    std::vector<u8> many_entities = entity_resource_bytes({NO_PARENT}, {});
    many_entities[80] = 2;
    std::vector<u8> many_records = entity_resource_bytes({NO_PARENT}, {});
    many_records[84] = 1;
    const std::pair<const char *, std::vector<u8>> cases[] = {
        {"a short header", std::vector<u8>(84, 0)},
        {"more entities than bytes", many_entities},
        {"more records than bytes", many_records},
        {"a parent outside", entity_resource_bytes({NO_PARENT, 2}, {})},
        {"an entity index outside", entity_resource_bytes({NO_PARENT}, {{MESH, {1}, word(1)}})},
        {"a record smaller than its words", short_record},
        {"a record size not a multiple of 4", odd_size},
        {"a record past the data", long_record},
        {"more instances than the record holds", many_instances},
    };
    for (const auto &c : cases) {
        CrashCapture crash;
        // A load that ends in a crash report returns no pointer to release. What it had allocated
        // stays in this separate allocator instead of the fixture's counting one.
        BoundedAllocator left_behind;
        crash.exit_code_of([&] {
            ArchiveOver in(left_behind, c.second);
            const IdString64 name("entities/cart");
            entity_resource::load(nullptr, &name, in.archive, left_behind, nullptr);
        });
        ASSERT_EQ(crash.reports.size(), 1u) << c.first;
        EXPECT_THAT(crash.reports[0].message,
                    HasSubstr(std::string("Corrupt resource: the compiled `entity` data of `") +
                              IdString64("entities/cart").to_string()))
            << c.first;
    }
}

} // namespace
