#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/blob/blobswapper.h"

namespace Ostra {

class BlobHandler;

// What the library knows of one blob type: its name, id and version, how to swap a blob of it,
// and how to make another descriptor or an empty handler of the same type.
class IBlobTypeDescriptor : public RefCountNTSImpl {
public:
    virtual BlobTypeId GetBlobTypeId() const = 0;
    virtual const char *GetBlobTypeName() const = 0;
    virtual u32 GetBlobTypeVersion() const = 0;
    // Reverses the byte order of the blob of deepSize bytes at blob. False when the blob is
    // damaged (some part would lie outside it) or this type has no swap in this library yet; the
    // blob must then not be used.
    virtual bool DoSwapEndianness(Endianness direction, void *blob, u32 deepSize) const = 0;
    // Whether every part of a native-order blob lies inside its deepSize bytes, by the same walk as
    // the swap. A type without a swap here has no known layout and passes.
    virtual bool IsNativeBlobIntact(const void *blob, u32 deepSize) const = 0;
    virtual IBlobTypeDescriptor *CreateDescriptor() const = 0;
    virtual BlobHandler *CreateBlobHandler() const = 0;
};

// The static facts of a blob type T, one specialisation per type (see blobtypes.h).
template <typename T> struct BlobTypeTraits;

template <typename T> bool SwapBlobOfType(Endianness direction, void *blob, u32 deepSize) {
    if constexpr (BlobTypeTraits<T>::swappable) {
        BlobSwapper swapper(direction, blob, deepSize);
        SwapEndianness(swapper, *static_cast<T *>(blob));
        return swapper.IsIntact();
    } else {
        return false;
    }
}

template <typename T> bool CheckNativeBlobOfType(const void *blob, u32 deepSize) {
    if constexpr (BlobTypeTraits<T>::swappable)
        return SwapBlobOfType<T>(Endianness_NativeUnchanged, const_cast<void *>(blob), deepSize);
    else
        return true;
}

template <typename T> class TypedBlobHandler;

// The registry's descriptor of T; it has no state besides its count.
template <typename T> class BlobTypeDescriptor final : public IBlobTypeDescriptor {
public:
    BlobTypeId GetBlobTypeId() const override { return BlobTypeTraits<T>::typeId; }
    const char *GetBlobTypeName() const override { return BlobTypeTraits<T>::name; }
    u32 GetBlobTypeVersion() const override { return BlobTypeTraits<T>::version; }
    bool DoSwapEndianness(Endianness direction, void *blob, u32 deepSize) const override {
        return SwapBlobOfType<T>(direction, blob, deepSize);
    }
    bool IsNativeBlobIntact(const void *blob, u32 deepSize) const override {
        return CheckNativeBlobOfType<T>(blob, deepSize);
    }
    IBlobTypeDescriptor *CreateDescriptor() const override { return new BlobTypeDescriptor<T>(); }
    BlobHandler *CreateBlobHandler() const override;
};

} // namespace Ostra
