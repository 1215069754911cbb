#pragma once

#include "engine/physics/line_object_owner.h"

#include <string>
#include <vector>

namespace tarrowen::test {

// Stands in for the game world's line objects: hands out numbered objects and records the calls.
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
    uintptr_t made = 0;
    std::vector<std::string> calls;
};

} // namespace tarrowen::test
