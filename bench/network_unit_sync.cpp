// Placing 1000 mirror units from their objects' interpolated poses through the unit synchronizer,
// beside a plain loop that finds the same units, reads the same records and writes the same poses
// and moving-list entries into the same arrays.
#include "bench_ratio.h"

#include "application/network/game_session.h"
#include "application/network/unit_synchronizer.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/math_helpers.h"
#include "game_data/network_config_writer.h"
#include "support/network/recording_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

enum : u32 { UNITS = 1000 };

// Root poses and moving marks in flat arrays, indexed by reference.
struct ArrayWorld : SynchronizedWorld {
    struct Root {
        Matrix3x3 rotation;
        Vector3 position;
        u32 moving;
    };
    UnitReference spawn(IdString64, const Matrix4x4 &, bool) override {
        roots.push_back({});
        return UnitReference(roots.size() - 1);
    }
    bool exists(UnitReference unit) override { return unit < roots.size(); }
    void destroy(UnitReference) override {}
    bool moved_pose(UnitReference, Matrix4x4 &) override { return false; }
    bool place(UnitReference unit, const Matrix3x3 &rotation, const Vector3 &position) override {
        Root &r = roots[unit];
        r.rotation = rotation;
        r.position = position;
        r.moving = 5;
        return true;
    }
    std::vector<Root> roots;
};

struct Setup {
    Setup() {
        memory_globals::init();
        ConfigLayout layout;
        layout.types = {float_type(VECTOR3, -1000, 1000, 16), plain_type(QUATERNION, 32),
                        plain_type(RESOURCE_ID), int_type(0, 8)};
        layout.objects = {{{0, 1, 2, 3}}};
        layout.objects[0].ids = {IdString32("position").id(), IdString32("rotation").id(),
                                 IdString32("unit_name").id(), IdString32("synchronizer_id").id()};
        config = std::make_unique<LoadedConfig>(memory_globals::default_allocator(), layout);
        if (!config->ok) abort();
        session = std::make_unique<GameSession>(manager, nullptr, config->config, 1, id_to_type);
        session->make_game_session_host();
        world.roots.reserve(UNITS);
        session->unit_synchronizer()->set_world(&world);
        for (u32 i = 0; i < UNITS; ++i) {
            Matrix4x4 pose = {};
            pose.m[0][0] = pose.m[1][1] = pose.m[2][2] = pose.m[3][3] = 1;
            pose.m[3][0] = float(i);
            const UnitReference unit = session->unit_synchronizer()->spawn_unit(IdString64("box"), pose, 0);
            ids.push_back(session->unit_synchronizer()->unit_to_game_object_id(unit));
            units.push_back(unit);
        }
    }
    RecordingManager manager;
    std::unique_ptr<LoadedConfig> config;
    GameObjectIdTypeMap id_to_type{memory_globals::default_allocator()};
    std::unique_ptr<GameSession> session;
    ArrayWorld world;
    std::vector<u32> ids;
    std::vector<UnitReference> units;
};

Setup &setup() {
    static Setup s;
    return s;
}

// The same records, fields at their known offsets, units at their known slots.
// Every unit holds its record's position again and is marked moving.
void check_poses(benchmark::State &state, Setup &s) {
    for (u32 i = 0; i < UNITS; ++i) {
        u32 type = 0;
        const u8 *record = static_cast<const u8 *>(s.session->game_object_data(s.ids[i], type));
        const ArrayWorld::Root &r = s.world.roots[s.units[i]];
        if (memcmp(&r.position, record, sizeof(Vector3)) != 0 || r.moving != 5)
            return state.SkipWithError("wrong pose");
    }
}

void apply_ours(benchmark::State &state) {
    Setup &s = setup();
    for (auto _ : state) {
        s.session->unit_synchronizer()->apply_interpolated(s.ids.data(), UNITS, 0.016f);
        benchmark::ClobberMemory();
    }
    check_poses(state, s);
}

// Like for like with the synchronizer, which is handed object ids: the unit of each id comes from
// a flat table indexed by the id, and a pose that is not finite is skipped.
void apply_plain(benchmark::State &state) {
    Setup &s = setup();
    std::vector<UnitReference> unit_of_id;
    for (u32 i = 0; i < UNITS; ++i) {
        if (unit_of_id.size() <= s.ids[i]) unit_of_id.resize(s.ids[i] + 1, UNIT_REFERENCE_NONE);
        unit_of_id[s.ids[i]] = s.units[i];
    }
    for (auto _ : state) {
        for (u32 i = 0; i < UNITS; ++i) {
            const UnitReference unit = unit_of_id[s.ids[i]];
            u32 type = 0;
            const u8 *record = static_cast<const u8 *>(s.session->game_object_data(s.ids[i], type));
            Quaternion q;
            Vector3 position;
            memcpy(&position, record, sizeof(position));
            memcpy(&q, record + 12, sizeof(q));
            const float values[7] = {q.x, q.y, q.z, q.w, position.x, position.y, position.z};
            if (!std::all_of(values, values + 7, [](float v) { return std::isfinite(v); })) continue;
            ArrayWorld::Root &r = s.world.roots[unit];
            math::matrix3x3_from_quaternion(&r.rotation, q);
            r.position = position;
            r.moving = 5;
        }
        benchmark::ClobberMemory();
    }
    check_poses(state, s);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::RegisterBenchmark("apply_interpolated/ours", apply_ours)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("apply_interpolated/plain", apply_plain)->Unit(benchmark::kMicrosecond);
    return bench_ratio::main(argc, argv);
}
