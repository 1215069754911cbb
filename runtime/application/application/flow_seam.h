#pragma once

#include "foundation/collection/array.h"

// Stand-in for the Flow layer's subroutine layout until it exists: what a unit resource's flush
// asks of a compiled Flow graph.
namespace tarrowen {

class ResourceManager;

class FlowSubroutineLayout {
public:
    virtual ~FlowSubroutineLayout() = default;
    // Whether the compiled graph lists subroutines.
    virtual bool has_subroutines(const Array<u8> &flow_data) = 0;
    // Bytes of instance data its subroutines need, their "flow" resources resolved through the
    // manager (nested ones too).
    virtual u32 subroutine_instance_size(const Array<u8> &flow_data, ResourceManager *manager) = 0;
    // Copies the subroutines' instance data into `instance_data` from `offset` on and records
    // each subroutine's offset.
    virtual void copy_subroutine_instance_data(const Array<u8> &flow_data, Array<u8> &instance_data,
                                               u32 offset, ResourceManager *manager) = 0;
};

// Without a Flow layer no compiled graph has subroutines.
class NoFlowSubroutines : public FlowSubroutineLayout {
public:
    bool has_subroutines(const Array<u8> &) override { return false; }
    u32 subroutine_instance_size(const Array<u8> &, ResourceManager *) override { return 0; }
    void copy_subroutine_instance_data(const Array<u8> &, Array<u8> &, u32, ResourceManager *) override {}
};

} // namespace tarrowen
