#pragma once

#include "foundation/types.h"

namespace tarrowen {

class RenderResourceContext;
class StateReflectionStream;

// What a registered main-thread object keeps: its id and where its world's current buffer is, so
// that it always writes into whatever buffer the world's proxy holds.
struct RenderObjectReference {
    enum : u32 { NOT_REGISTERED = 0xFFFFFFFF };
    u32 id = NOT_REGISTERED;
    StateReflectionStream **buffer = nullptr;

    // The stream a registered object writes its changes into; null while it is not registered.
    StateReflectionStream *registered() const { return id != NOT_REGISTERED && buffer ? *buffer : nullptr; }
};

// The render-side twin of a world object. Its first words are the class id and a reserved 0; the
// render world applies the state-reflection records of the class to it.
class RenderObject {
public:
    explicit RenderObject(u32 class_id) : object_class(class_id), reserved(0) {}
    RenderObject(const RenderObject &) = delete;
    RenderObject &operator=(const RenderObject &) = delete;

    virtual ~RenderObject() {}
    virtual void allocate_resources(RenderResourceContext &) {}
    virtual void deallocate_resources(RenderResourceContext &) {}
    virtual void apply(u32 kind, const void *payload) {}

    u32 object_class;
    u32 reserved;
};

} // namespace tarrowen
