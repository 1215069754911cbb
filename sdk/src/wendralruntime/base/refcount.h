#pragma once

#include "wendralruntime/base/types.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace Ostra {

// Counted objects live in the library's heaps: deleting one gives its memory back to whichever
// heap owns it. A failed allocation makes new return null.
struct HeapAllocated {
    static void *operator new(std::size_t size) noexcept;
    static void operator delete(void *p) noexcept;
    static void *operator new(std::size_t, void *where) noexcept { return where; }
    static void operator delete(void *, void *) noexcept {}
};

// Base of thread-safe counted objects; a new object is owned by its creator (count 1).
class RefCountImplCore : public HeapAllocated {
public:
    virtual ~RefCountImplCore() = default;
    i32 GetRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

protected:
    RefCountImplCore() = default;
    RefCountImplCore(const RefCountImplCore &) : m_refCount(1) {}
    RefCountImplCore &operator=(const RefCountImplCore &) { return *this; }

    std::atomic<i32> m_refCount{1};
};

class RefCountImpl : public RefCountImplCore {
public:
    void AddRef();
    i32 AddRefGetPrevious();
    void Release();
};

// Base of objects counted by one thread at a time.
class RefCountNTSImplCore : public HeapAllocated {
public:
    virtual ~RefCountNTSImplCore() = default;
    i32 GetRefCount() const { return m_refCount; }

protected:
    RefCountNTSImplCore() = default;
    RefCountNTSImplCore(const RefCountNTSImplCore &) : m_refCount(1) {}
    RefCountNTSImplCore &operator=(const RefCountNTSImplCore &) { return *this; }

    mutable i32 m_refCount = 1;
};

class RefCountNTSImpl : public RefCountNTSImplCore {
public:
    void AddRef() const { ++m_refCount; }
    void Release() const;
};

// Shared by an object and its weak references; the object pointer reads null once it is gone.
struct WeakProxy {
    i32 count; // weak holders, plus the object while it lives
    void *object;

    // Gives up one hold; the last one frees the proxy.
    void Release();
};

class RefCountWeakSupportImpl : public RefCountNTSImplCore {
public:
    void AddRef() const { ++m_refCount; }
    void Release() const;
    // The proxy with one more hold for the caller; null when it could not be allocated.
    WeakProxy *GetWeakProxy();

protected:
    RefCountWeakSupportImpl() = default;
    ~RefCountWeakSupportImpl() override;

private:
    WeakProxy *m_weakProxy = nullptr;
};

// Intrusive smart pointer.
template <typename T> class Ptr {
public:
    Ptr() = default;
    Ptr(T *p) : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    Ptr(const Ptr &o) : Ptr(o.m_p) {}
    Ptr(Ptr &&o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    ~Ptr() {
        if (m_p) m_p->Release();
    }
    Ptr &operator=(const Ptr &o) { return *this = o.m_p; }
    Ptr &operator=(Ptr &&o) noexcept {
        if (this != &o) {
            T *old = m_p;
            m_p = o.m_p;
            o.m_p = nullptr;
            if (old) old->Release();
        }
        return *this;
    }
    Ptr &operator=(T *p) {
        if (p) p->AddRef();
        T *old = m_p;
        m_p = p;
        if (old) old->Release();
        return *this;
    }
    void Reset() { *this = nullptr; }
    // Takes over a reference the caller already holds (a new object's first one).
    void Adopt(T *p) {
        T *old = m_p;
        m_p = p;
        if (old) old->Release();
    }
    T *Get() const { return m_p; }
    T *operator->() const { return m_p; }
    T &operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const Ptr &o) const { return m_p == o.m_p; }

private:
    T *m_p = nullptr;
};

} // namespace Ostra
