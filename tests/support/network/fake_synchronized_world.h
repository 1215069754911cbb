#pragma once

#include "application/network/synchronized_world.h"

#include <map>

namespace tarrowen::test {

// A world for the unit synchronizer without units of the engine. Units as the synchronizer sees them:
// resource, pose, whether they mirror and move.
struct FakeWorld : SynchronizedWorld {
    struct FakeUnit {
        IdString64 resource;
        Matrix3x3 rotation;
        Vector3 position, scale;
        bool mirror, moving;
        u32 placed;
    };
    UnitReference spawn(IdString64 resource, const Matrix4x4 &pose, bool mirror) override {
        if (resource == missing) return UNIT_REFERENCE_NONE;
        FakeUnit u = {resource,  {},     {pose.m[3][0], pose.m[3][1], pose.m[3][2]},
                      {1, 1, 1}, mirror, spawn_moving && !mirror,
                      0};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                u.rotation.m[i][j] = pose.m[i][j];
        units[++last] = u;
        return last;
    }
    bool live() override { return alive; }
    bool exists(UnitReference unit) override { return units.count(unit) != 0; }
    void destroy(UnitReference unit) override { units.erase(unit); }
    bool moved_pose(UnitReference unit, Matrix4x4 &pose) override {
        const FakeUnit &u = units.at(unit);
        if (!u.moving) return false;
        pose = {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                pose.m[i][j] = u.rotation.m[i][j] * (&u.scale.x)[i];
        pose.m[3][0] = u.position.x;
        pose.m[3][1] = u.position.y;
        pose.m[3][2] = u.position.z;
        pose.m[3][3] = 1;
        return true;
    }
    bool place(UnitReference unit, const Matrix3x3 &rotation, const Vector3 &position) override {
        auto at = units.find(unit);
        if (at == units.end()) return false;
        at->second.rotation = rotation;
        at->second.position = position;
        ++at->second.placed;
        return true;
    }
    // The first unit of the world; callers make sure there is one.
    FakeUnit &only() { return units.begin()->second; }
    std::map<UnitReference, FakeUnit> units;
    UnitReference last = 100;
    IdString64 missing = IdString64("units/missing"); // not loaded here
    bool alive = true;
    bool spawn_moving = false; // owned units report their pose from the start
};

} // namespace tarrowen::test
