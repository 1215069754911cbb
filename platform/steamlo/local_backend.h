#pragma once
// The in-process backend: the core lives in this process and every request reaches it as bytes,
// exactly as a socket backend would carry them.
#include "steamlo/backend.h"
#include "steamlo/core.h"

namespace steamlo {

class LocalBackend : public Backend {
public:
    explicit LocalBackend(Allocator &a) : core(a) {}
    u32 call(u64 caller, const u8 *request, u32 size, u8 *reply, u32 capacity) override {
        return core.handle(caller, request, size, reply, capacity);
    }
    Core core;
};

} // namespace steamlo
