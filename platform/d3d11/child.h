#pragma once

#include "d3d11/d3d11.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tarrowen::d3d11 {

// Reference counting of the device's objects. Callers' references (AddRef, Release) keep the
// device alive; a context's bindings are internal references that do not: a bound object whose
// last outside reference goes lives on until it is unbound, while the device may go first (its
// destruction clears the immediate context, which unbinds everything). The objects stand in for
// system objects and live in the C heap, outside the engine's allocators.
template <typename Interface> class Child : public Interface {
public:
    explicit Child(ID3D11Device *device) : _device(device) { _device->AddRef(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!is(iid, IID_IUnknown) && !is(iid, IID_ID3D11DeviceChild) && !answers(iid)) return E_NOINTERFACE;
        this->AddRef();
        *out = static_cast<Interface *>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        const ULONG n = __atomic_add_fetch(&_references, 1, __ATOMIC_ACQ_REL);
        if (n == 1) _device->AddRef(); // a bound object taken back by a Get
        return n;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG n = __atomic_sub_fetch(&_references, 1, __ATOMIC_ACQ_REL);
        if (n == 0) {
            ID3D11Device *device = _device;
            if (__atomic_load_n(&_bindings, __ATOMIC_ACQUIRE) == 0) destroy(this);
            device->Release();
        }
        return n;
    }
    void STDMETHODCALLTYPE GetDevice(ID3D11Device **device) override {
        if (!device) return;
        _device->AddRef();
        *device = _device;
    }

    void bind() { __atomic_add_fetch(&_bindings, 1, __ATOMIC_ACQ_REL); }
    void unbind() {
        if (__atomic_sub_fetch(&_bindings, 1, __ATOMIC_ACQ_REL) == 0 &&
            __atomic_load_n(&_references, __ATOMIC_ACQUIRE) == 0)
            destroy(this);
    }
    ULONG references() const { return __atomic_load_n(&_references, __ATOMIC_ACQUIRE); }

    template <typename T, typename... Args> static T *create(Args &&...args) {
        void *memory = calloc(1, sizeof(T));
        return memory ? new (memory) T(static_cast<Args &&>(args)...) : nullptr;
    }

protected:
    virtual ~Child() = default;
    virtual bool answers(REFIID iid) const = 0;
    static bool is(REFIID a, const IID &b) { return memcmp(&a, &b, sizeof(IID)) == 0; }

    ID3D11Device *_device;

private:
    static void destroy(Child *object) {
        object->~Child();
        free(object);
    }

    ULONG _references = 1;
    ULONG _bindings = 0;
};

// Every object of interface I that the layer hands out derives from Child<I> (the pipeline side's
// shaders and layouts too), so a context can count its bindings from the interface pointer.
template <typename I> void bind_object(I *object) {
    if (object) static_cast<Child<I> *>(object)->bind();
}
template <typename I> void unbind_object(I *object) {
    if (object) static_cast<Child<I> *>(object)->unbind();
}
// Replaces a bound object, counting bindings; returns whether it changed.
template <typename I> bool rebind(I *&slot, I *object) {
    if (slot == object) return false;
    bind_object(object);
    unbind_object(slot);
    slot = object;
    return true;
}
// Hands a bound object to a caller with a reference of its own (Get methods).
template <typename I> I *get_bound(I *object) {
    if (object) object->AddRef();
    return object;
}

} // namespace tarrowen::d3d11
