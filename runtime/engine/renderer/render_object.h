#pragma once

#include "foundation/types.h"

namespace tarrowen {

class RenderResourceContext;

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
