#pragma once

#include "d3d11/d3d11.h"
#include "foundation/types.h"

namespace tarrowen {

// Releases and forgets an interface.
template <typename T> void release_com(T *&object) {
    if (object) object->Release();
    object = nullptr;
}

// The holder of one Direct3D 11 resource of a render resource; it releases what it owns.
struct D3DResource {
    D3DResource() = default;
    D3DResource(const D3DResource &) = delete;
    D3DResource &operator=(const D3DResource &) = delete;
    virtual ~D3DResource() { reset(); }

    // Releases an owned resource, then keeps `r` (owned).
    void set(ID3D11Resource *r) {
        reset();
        resource = r;
        owned = 1;
    }
    void reset() {
        if (resource && owned) resource->Release();
        resource = nullptr;
        owned = 1;
    }

    u32 view_dimension = 0; // D3D11_SRV_DIMENSION of the resource: 0 buffers, 4 2D, 5 2D arrays ...
    ID3D11Resource *resource = nullptr;
    u8 owned = 1;
};

// One interface (a view) and whether it is ours to release. Plain data, so that record arrays
// can move it: its owner resets it.
template <typename T> struct ComHolder {
    void reset() {
        if (object && owned) object->Release();
        object = nullptr;
        owned = 1;
    }
    void set(T *o, bool own = true) {
        reset();
        object = o;
        owned = own;
    }

    T *object = nullptr;
    u8 owned = 1;
};

} // namespace tarrowen
