#pragma once

#include "engine/physics/line_object_owner.h"
#include "engine/renderer/line_object.h"
#include "support/test_allocator.h"

#include <memory>
#include <string>
#include <vector>

namespace tarrowen::test {

// Stands in for the game world's line objects: hands out real line objects, numbered from 1 in
// the order they were made, records the calls by those numbers and keeps every object (and what
// was drawn into it) until it goes itself.
struct RecordingLineObjects : LineObjectOwner {
    LineObject *create_line_object() override {
        made.push_back(std::make_unique<LineObject>(allocator, u32(made.size())));
        calls.push_back("create " + std::to_string(made.size()));
        return made.back().get();
    }
    void destroy_line_object(LineObject *lines) override { calls.push_back("destroy " + number(lines)); }
    void dispatch_line_object(void *, LineObject *lines) override {
        calls.push_back("dispatch " + number(lines));
    }
    void reset_line_object(LineObject *lines) override {
        calls.push_back("reset " + number(lines));
        lines->reset();
    }

    // The object made n-th, from 1.
    LineObject &object(u32 n) { return *made[n - 1]; }
    std::string number(const LineObject *lines) const { return std::to_string(lines->id + 1); }

    TestAllocator allocator;
    std::vector<std::unique_ptr<LineObject>> made;
    std::vector<std::string> calls;
};

} // namespace tarrowen::test
