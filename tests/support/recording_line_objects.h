#pragma once

#include "engine/physics/line_object_owner.h"

#include <string>
#include <vector>

namespace tarrowen::test {

// Stands in for the game world's line objects: hands out numbered objects and records the calls
// and what is drawn into them.
struct RecordingLineObjects : LineObjectOwner {
    LineObject *create_line_object() override {
        calls.push_back("create " + std::to_string(++made));
        return reinterpret_cast<LineObject *>(uintptr_t(made));
    }
    void destroy_line_object(LineObject *lines) override {
        calls.push_back("destroy " + std::to_string(uintptr_t(lines)));
    }
    void dispatch_line_object(void *, LineObject *lines) override {
        calls.push_back("dispatch " + std::to_string(uintptr_t(lines)));
    }
    void reset_line_object(LineObject *lines) override {
        calls.push_back("reset " + std::to_string(uintptr_t(lines)));
    }
    void add_lines(LineObject *, const DebugLine *added, u32 count) override {
        lines.insert(lines.end(), added, added + count);
    }
    void add_box(LineObject *, u32 colour, const Matrix4x4 &pose, const Vector3 &half) override {
        boxes.push_back({colour, pose, half});
    }
    void add_sphere(LineObject *, u32 colour, const Vector3 &centre, float radius, u32 segments,
                    u32 parts) override {
        spheres.push_back({colour, centre, radius, segments, parts});
    }
    void add_capsule(LineObject *, u32 colour, const Vector3 &from, const Vector3 &to, float radius,
                     u32 segments, u32, u32 bars) override {
        capsules.push_back({colour, from, to, radius, segments, bars});
    }
    void add_cone(LineObject *, u32 colour, const Vector3 &from, const Vector3 &to, float length,
                  float radius, u32) override {
        cones.push_back({colour, from, to, length, radius});
    }
    void add_circle(LineObject *, u32 colour, const Vector3 &centre, const Vector3 &normal, float radius,
                    u32 segments) override {
        circles.push_back({colour, centre, normal, radius, segments});
    }
    struct Cone {
        u32 colour;
        Vector3 from, to;
        float length, radius;
    };
    struct Circle {
        u32 colour;
        Vector3 centre, normal;
        float radius;
        u32 segments;
    };
    std::vector<Cone> cones;
    std::vector<Circle> circles;
    struct Box {
        u32 colour;
        Matrix4x4 pose;
        Vector3 half;
    };
    struct Sphere {
        u32 colour;
        Vector3 centre;
        float radius;
        u32 segments, parts;
    };
    struct Capsule {
        u32 colour;
        Vector3 from, to;
        float radius;
        u32 segments, bars;
    };
    uintptr_t made = 0;
    std::vector<DebugLine> lines;
    std::vector<Box> boxes;
    std::vector<Sphere> spheres;
    std::vector<Capsule> capsules;
    std::vector<std::string> calls;
};

} // namespace tarrowen::test
