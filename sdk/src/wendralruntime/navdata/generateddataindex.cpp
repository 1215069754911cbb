/*
 * Reads and writes the index of a generation run as a blob aggregate. Load and LoadFromMemory both
 * end in InitFromBlobAggregate, which finds the blobs by type through one table of kinds and then
 * reads the database index from a descriptor blob. Save walks the same table the other way and
 * adds a freshly built descriptor.
 */
#include "wendralruntime/navdata/generateddataindex.h"

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/files/file.h"
#include "wendralruntime/files/fileopener.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navdata/databasedescriptor.h"

namespace Ostra {

namespace {
struct DataIndexKind {
    u32 flag;
    BlobTypeId typeId;
    const char *name;
    // A pointer to member lets one loop reach the right handler slot of an index, as in
    // this->*kind.member.
    Ptr<BlobHandler> GeneratedDataIndex::*member;
};

const DataIndexKind DataIndexKinds[3] = {
    {GeneratedDataIndex::Flag_NavDataIndex, BlobTypeTraits<NavDataIndex>::typeId, "NavDataIndex",
     &GeneratedDataIndex::m_navDataIndex},
    {GeneratedDataIndex::Flag_AbstractDataIndex, BlobTypeTraits<AbstractDataIndex>::typeId,
     "AbstractDataIndex", &GeneratedDataIndex::m_abstractDataIndex},
    {GeneratedDataIndex::Flag_ColDataIndex, BlobTypeTraits<ColDataIndex>::typeId, "ColDataIndex",
     &GeneratedDataIndex::m_colDataIndex},
};

// Every array of the blob inside its size.
bool IsIndexBlobSound(const BlobHandler &handler) {
    // A handler without a blob counts as unsound, and testing that first keeps a null pointer away
    // from IsNativeBlobIntact.
    return handler.GetBlob() && handler.IsNativeBlobIntact(handler.GetBlob(), handler.GetDeepSize());
}
} // namespace

void GeneratedDataIndex::Clear() {
    m_navDataIndex.Reset();
    m_abstractDataIndex.Reset();
    m_colDataIndex.Reset();
    m_databaseIndex = 0;
}

bool GeneratedDataIndex::InitFromBlobAggregate(const BlobAggregate &aggregate, u32 flags) {
    for (const DataIndexKind &kind : DataIndexKinds) {
        // The test comes before the Reset, so a kind that was not asked for is untouched. With
        // flags 5 the navigation and collision slots are emptied and looked up again, while the
        // abstract slot (bit 2) is passed over.
        if (!(flags & kind.flag)) continue;
        (this->*kind.member).Reset();
        const BlobCollection *collection = aggregate.FindCollection(kind.typeId);
        const uptr count = collection ? collection->GetCount() : 0;
        if (count > 1) {
            OSTRA_LOG_ERROR("ERROR: BlobAggregate contains more than 1 %s. No %s has been loaded", kind.name,
                            kind.name);
            Clear();
            return false;
        }
        // A requested kind that is absent is no error; its slot simply stays empty after the
        // Reset.
        if (count == 0) continue;
        BlobHandler *handler = collection->GetHandler(0);
        if (!IsIndexBlobSound(*handler)) {
            OSTRA_LOG_ERROR("ERROR: the %s of the BlobAggregate is damaged. No %s has been loaded", kind.name,
                            kind.name);
            Clear();
            return false;
        }
        this->*kind.member = handler;
    }
    const BlobCollection *descriptors =
        aggregate.FindCollection(BlobTypeTraits<DatabaseDescriptorBlob>::typeId);
    // The descriptor is looked for whatever the flags are. Without one the load still succeeds and
    // m_databaseIndex keeps its former value.
    if (!descriptors || descriptors->GetCount() == 0) return true;
    // Two or more descriptors give null here, which the test below reports as ambiguous.
    const BlobHandler *descriptor = descriptors->GetCount() == 1 ? descriptors->GetHandler(0) : nullptr;
    // The fields are read into this local, so m_databaseIndex changes only once the whole read has
    // succeeded.
    DatabaseDescriptor database{m_databaseIndex};
    BlobFieldsMapping mapping;
    database.FillBlobFieldsMapping(mapping);
    // The order of the tests matters: the descriptor must exist, be intact and be at least as long
    // as its root before m_fields is read from it.
    if (!descriptor || !IsIndexBlobSound(*descriptor) ||
        descriptor->GetDeepSize() < sizeof(DatabaseDescriptorBlob) ||
        !mapping.ReadFromBlob(static_cast<const DatabaseDescriptorBlob *>(descriptor->GetBlob())->m_fields,
                              descriptor->GetDeepSize())) {
        OSTRA_LOG_ERROR(
            "ERROR: the DatabaseDescriptor of the BlobAggregate is ambiguous or unreadable. Nothing has "
            "been loaded");
        Clear();
        return false;
    }
    m_databaseIndex = database.m_databaseIndex;
    return true;
}

bool GeneratedDataIndex::Load(const char *path, FileOpener *opener, u32 flags) {
    Ptr<File> file;
    // Success is judged by whether a file came back, not by a return value.
    DefaultFileOpener(opener).OpenFile(file, path, OpenMode_Read);
    if (!file) {
        OSTRA_LOG_ERROR("Could not open file [%s]", path);
        return false;
    }
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    if (!aggregate || !aggregate->Load(file.Get())) return false;
    return InitFromBlobAggregate(*aggregate, flags);
}

bool GeneratedDataIndex::LoadFromMemory(void *image, u64 imageSize, u32 flags) {
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    if (!aggregate || !aggregate->LoadFromMemory(image, imageSize, 0)) return false;
    return InitFromBlobAggregate(*aggregate, flags);
}

bool GeneratedDataIndex::Save(const char *path, FileOpener *opener) {
    Ptr<File> file;
    DefaultFileOpener(opener).OpenFile(file, path, OpenMode_Write);
    if (!file) {
        OSTRA_LOG_ERROR("Could not Save file [%s]", path);
        return false;
    }
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    Ptr<BlobHandler> descriptor;
    descriptor.Adopt(new TypedBlobHandler<DatabaseDescriptorBlob>());
    // The builder keeps a reference to this local, so it has to live until Build has returned.
    DatabaseDescriptor database{m_databaseIndex};
    if (!aggregate || !descriptor || !DatabaseDescriptorBlobBuilder(database).Build(*descriptor)) {
        OSTRA_LOG_ERROR("Could not save DatabaseDescriptorIndex to [%s]", path);
        return false;
    }
    // Empty slots and handlers without a blob are left out, which InitFromBlobAggregate later sees
    // as a count of 0 and accepts. Each kind is added at most once, as loading requires.
    for (const DataIndexKind &kind : DataIndexKinds)
        if (BlobHandler *index = (this->*kind.member).Get(); index && index->GetBlob())
            aggregate->AddBlobHandler(index);
    aggregate->AddBlobHandler(descriptor.Get());
    if (!aggregate->Save(file.Get(), 1)) {
        OSTRA_LOG_ERROR("Could not save DatabaseDescriptorIndex to [%s]", path);
        return false;
    }
    return true;
}

} // namespace Ostra
