// Process entry. Until the engine main exists this runs a short self-check of the foundation so
// that the run command exercises a real build.
#include "foundation/collection/array.h"
#include "foundation/collection/string_stream.h"

#include <cstdio>
#include <cstdlib>

namespace {

class MallocAllocator : public tarrowen::Allocator {
public:
    MallocAllocator() : Allocator(nullptr, 1) {}
    tarrowen::MemoryBlock allocate(tarrowen::u64 size, tarrowen::u32 alignment) override {
        void *p = nullptr;
        if (posix_memalign(&p, alignment < sizeof(void *) ? sizeof(void *) : alignment, size) != 0)
            p = nullptr;
        return {p, size};
    }
    tarrowen::u64 deallocate(void *p) override {
        free(p);
        return 0;
    }
    tarrowen::u64 allocated_size(void *) override { return 0; }
};

} // namespace

int main() {
    MallocAllocator a;
    tarrowen::StringStream ss(a);
    tarrowen::Array<tarrowen::u32> values(a);
    for (tarrowen::u32 i = 0; i < 100; ++i)
        values.push_back(i);
    ss << "foundation self-check: " << values.size() << " values, capacity " << values.capacity();
    puts(ss.c_str());
    return 0;
}
