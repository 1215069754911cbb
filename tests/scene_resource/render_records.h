#pragma once

#include "engine/renderer/resources/render_resource_context.h"

#include <vector>

namespace tarrowen::test {

// The kinds of the records a resource context holds, in order.
inline std::vector<u32> record_kinds(RenderResourceContext &c) {
    std::vector<u32> out;
    c.stream.read_position = 0;
    CommandRecord r;
    while (c.stream.next_record(r))
        out.push_back(r.kind);
    return out;
}

// A context on the test's allocator with its own handles.
struct TestResourceContext {
    explicit TestResourceContext(Allocator &a) : handles(a), context({&a, &a}, handles, nullptr) {}
    RenderResourceHandleAllocator handles;
    RenderResourceContext context;
};

} // namespace tarrowen::test
