#pragma once

#include "application/entity/entity_manager.h"
#include "foundation/config/global_allocators.h"
#include "foundation/utility/random.h"
#include "support/test_allocator.h"

#include <vector>

namespace tarrowen::test {

// States whose next draw is exactly half or a quarter of the way: trunc(0.5 x n), trunc(0.25 x n).
constexpr u32 STATE_BEFORE_HALF = 2782269413u;
constexpr u32 STATE_BEFORE_QUARTER = 1708527589u;

// What an engine call appends to an array, as a vector.
template <typename T, typename Fill> std::vector<T> appended(Allocator &a, Fill fill) {
    Array<T> out(a);
    fill(out);
    std::vector<T> v(out.begin(), out.end());
    out.set_capacity(0);
    return v;
}

// An entity manager on a counting allocator, with the random state restored afterwards.
class EntityTest : public WithGlobalAllocators {
protected:
    ~EntityTest() override { global_random() = saved_random; }

    std::vector<Entity> create(u32 n) {
        std::vector<Entity> out;
        for (u32 i = 0; i < n; ++i)
            out.push_back(entities.create(this));
        return out;
    }

    u32 saved_random = global_random();
    TestAllocator a;
    EntityManager entities{a};
};

} // namespace tarrowen::test
