// Arbitrary bytes as the world's visual-debug blobs that a viewer or a capture may hand back: the
// first four bytes pick the type (any other value tries every type), the rest is the blob. A swap
// from the other byte order stays inside the bytes, and so does a round trip of a blob that passes
// the native check (one whose arrays overlap need not come back unchanged).
#include "navigation/support/fuzzstart.h"

#include "wendralruntime/blob/blobregistry.h"

#include <cstdlib>
#include <cstring>

using namespace Ostra;

namespace {

const BlobTypeId SwappedTypes[] = {260, 261, 263, 266, 268, 269, 271, 275, 276,
                                   277, 278, 283, 286, 289, 290, 777, 778, 779};

void SwapsOfType(BlobTypeId id, const u8 *data, size_t size) {
    const IBlobTypeDescriptor *descriptor = BlobRegistry::GetBlobTypeDescriptor(id);
    if (!descriptor) std::abort(); // every listed type is registered
    {
        const navtest::ExactImage received(data, size);
        descriptor->DoSwapEndianness(Endianness_ForeignToNative, received.Data(), u32(size));
    }
    const navtest::ExactImage image(data, size);
    if (!descriptor->IsNativeBlobIntact(image.Data(), u32(size))) return;
    descriptor->DoSwapEndianness(Endianness_NativeToForeign, image.Data(), u32(size));
    descriptor->DoSwapEndianness(Endianness_ForeignToNative, image.Data(), u32(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    navtest::StartNavigationLibraryForFuzzing();
    if (size < 4 || size > (1u << 20)) return 0;
    u32 id;
    std::memcpy(&id, data, 4);
    bool listed = false;
    for (BlobTypeId type : SwappedTypes)
        if (type == id) {
            listed = true;
            SwapsOfType(type, data + 4, size - 4);
        }
    if (!listed)
        for (BlobTypeId type : SwappedTypes)
            SwapsOfType(type, data + 4, size - 4);
    return 0;
}
