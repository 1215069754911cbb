#pragma once

#include "dxgi/dxgi.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tarrowen::dxgi {

// Reference counting and QueryInterface for this layer's objects. `Interface` is the most derived
// interface; `ids` lists every IID the object answers to (IUnknown is always answered). The
// objects stand in for system objects and live in the C heap, outside the engine's allocators.
template <typename Interface> class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!answers(iid)) return E_NOINTERFACE;
        this->AddRef();
        *out = static_cast<Interface *>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return __atomic_add_fetch(&_references, 1, __ATOMIC_ACQ_REL);
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = __atomic_sub_fetch(&_references, 1, __ATOMIC_ACQ_REL);
        if (left == 0) destroy(this);
        return left;
    }

    template <typename T, typename... Args> static T *create(Args &&...args) {
        void *memory = calloc(1, sizeof(T));
        return memory ? new (memory) T(static_cast<Args &&>(args)...) : nullptr;
    }

protected:
    virtual ~ComObject() = default;
    virtual bool answers(REFIID iid) const = 0;

    static bool is(REFIID a, const IID &b) { return memcmp(&a, &b, sizeof(IID)) == 0; }
    // IDXGIObject::GetParent over the object's parent, or E_NOINTERFACE when it has none.
    static HRESULT parent_of(IUnknown *parent, REFIID iid, void **out) {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        return parent ? parent->QueryInterface(iid, out) : E_NOINTERFACE;
    }

private:
    static void destroy(ComObject *object) {
        object->~ComObject();
        free(object);
    }

    ULONG _references = 1;
};

} // namespace tarrowen::dxgi
