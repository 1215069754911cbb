#pragma once

#include "wendralruntime/base/stats.h"
#include "wendralruntime/blob/blobtypedescriptor.h"

namespace Ostra {

class MemoryHeap;

// Owns or references the memory of one blob and answers its type like a descriptor does.
class BlobHandler : public IBlobTypeDescriptor {
public:
    ~BlobHandler() override;

    // The blob, in the owned buffer (reused when big enough) or a new block of the given heap (null:
    // the global heap); null for deep size 0 or a failed allocation. The memory is not cleared.
    void *AllocateBlob(u32 deepSize, u32 shallowSize, MemoryHeap *heap = nullptr,
                       u32 statId = StatId_MemGeneral);
    // Points at memory the handler does not own and will never free.
    void SetExternalBlob(void *blob, u32 deepSize, u32 shallowSize);
    void ClearBlob();

    void *GetBlob() const { return m_blob; }
    u32 GetDeepSize() const { return m_deepSize; }
    u32 GetShallowSize() const { return m_shallowSize; }
    // Swaps this handler's blob; false for no blob or as DoSwapEndianness.
    bool SwapBlob(Endianness direction) { return m_blob && DoSwapEndianness(direction, m_blob, m_deepSize); }

protected:
    BlobHandler() = default;

private:
    void FreeOwnedBuffer();

    void *m_blob = nullptr;
    u32 m_deepSize = 0;
    u32 m_shallowSize = 0;
    void *m_ownedBuffer = nullptr;
    u32 m_capacity = 0;
};

template <typename T> class TypedBlobHandler final : public BlobHandler {
public:
    T *GetTypedBlob() const { return static_cast<T *>(GetBlob()); }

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
    BlobHandler *CreateBlobHandler() const override { return new TypedBlobHandler<T>(); }
};

template <typename T> BlobHandler *BlobTypeDescriptor<T>::CreateBlobHandler() const {
    return new TypedBlobHandler<T>();
}

} // namespace Ostra
