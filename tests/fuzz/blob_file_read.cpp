// Reads arbitrary bytes as a blob file of a type chosen by the first byte. What reads must keep its
// arrays inside it, is swapped both ways and, for field arrays, read by name; nothing may stay
// allocated.
#include "navigation/support/blobwalk.h"
#include "navigation/support/memoryfile.h"

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/blob/blobfieldarray.h"
#include "wendralruntime/blob/blobfile.h"
#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/blob/runtimeblobcategories.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/navdata/sectordescriptor.h"
#include "wendralruntime/navmesh/identifiers/ovguid.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/tagvolumeblobs.h"

#include <vector>

using namespace Ostra;

namespace {
void StartLibrary() {
    static bool started = false;
    if (started) return;
    started = true;
    BaseSystem::Init(BaseSystemConfig());
    GeneratorBlobCategoryBuilder().Register();
}

// Types with the most structure to walk, and one whose swap is missing; new types go at the end so
// that the first byte of the corpus files keeps choosing the same type.
const BlobTypeId Types[] = {0,    1,    4,    5,    6,    14,   18,   279,  280,  777,  1280,
                            1541, 1543, 1545, 1550, 1795, 260,  10,   11,   256,  259,  257,
                            264,  265,  272,  273,  274,  1024, 1025, 1026, 1027, 1028, 1031,
                            1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039, 512,  775,  781};

void ReadFields(const void *blob, u32 deepSize) {
    SectorDescriptor sector;
    OvGuid guid;
    u32 a = 0, b = 0;
    void *const values[2] = {&a, &b};
    bool flag = false;
    BlobFieldsMapping mapping;
    sector.FillBlobFieldsMapping(mapping);
    mapping.AddGuid("Guid", &guid);
    mapping.AddField32(BlobFieldsMapping::FieldType_Flag, "Flag", &flag);
    mapping.AddMultiField32(1, "Values", nullptr, values, 2);
    mapping.ReadFromBlob(*static_cast<const BlobFieldArray *>(blob), deepSize);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 1) return 0;
    StartLibrary();
    MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
    const uptr usedBefore = heap->GetTotalUsedSpace();
    {
        const BlobTypeId id = Types[data[0] % (sizeof(Types) / sizeof(Types[0]))];
        Ptr<BlobHandler> handler;
        handler.Adopt(BlobRegistry::GetBlobTypeDescriptor(id)->CreateBlobHandler());
        navtest::MemoryFile file(std::vector<u8>(data + 1, data + size));
        if (void *blob = BlobFile::Read(&file, *handler)) {
            if (!navtest::BlobStaysInside(*handler)) __builtin_trap();
            const u32 deepSize = handler->GetDeepSize();
            handler->DoSwapEndianness(Endianness_NativeToForeign, blob, deepSize);
            handler->DoSwapEndianness(Endianness_ForeignToNative, blob, deepSize);
            if (id == 5 || id == 14) ReadFields(blob, deepSize);
            if (id == 10)
                TagVolumeInitConfig().InitFromBlob(*static_cast<const TagVolumeBlob *>(blob), deepSize);
        }
    }
    if (heap->GetTotalUsedSpace() != usedBefore) __builtin_trap();
    return 0;
}
