/*
 * Loads and saves a sector's collision data as a blob aggregate, and turns two of its blobs into
 * usable members: the height field and the sector descriptor. Both load paths fill the aggregate
 * and then run ReadAggregate, and a failure in either step releases the aggregate. In the other
 * direction, AddSectorDescriptor puts the descriptor into the aggregate and Save writes the
 * aggregate out.
 */
#include "wendralruntime/world/coldata.h"

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/files/fileopener.h"

namespace Ostra {

// Used for both building and reading, so names and members stay paired in one place. The mapping
// holds pointers into this descriptor, which must outlive it. ReadAggregate also copies each
// member by hand, so a new field has to be added there too.
void ColDataSectorDescriptor::FillBlobFieldsMapping(BlobFieldsMapping &mapping) {
    mapping.AddString("SectorName", &m_sectorName);
    mapping.AddString("GeneratorRelativeOutputDirectory", &m_generatorRelativeOutputDirectory);
    mapping.AddGuid("SectorGUID", &m_sectorGuid);
}

void ColDataSectorDescriptorBlobBuilder::DoBuild() {
    BlobFieldsMapping mapping;
    m_descriptor.FillBlobFieldsMapping(mapping);
    BlobFieldArrayBuilder fields("SectorDescriptor", mapping);
    BuildContentWith(fields);
}

// Defined here because the header only forward-declares BlobAggregate, while releasing the Ptr to
// it needs the full type.
ColData::ColData() = default;
ColData::~ColData() = default;

void ColData::SetBlobAggregate(BlobAggregate *aggregate) {
    m_aggregate = aggregate;
}

void ColData::Clear() {
    m_aggregate.Reset();
    m_heightField.Reset();
}

// Builds the blob from the descriptor's current values, so fill in m_sectorDescriptor first. Save
// does not call this.
void ColData::AddSectorDescriptor() {
    if (!m_aggregate) return;
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<ColDataSectorDescriptorBlob>());
    if (handler && ColDataSectorDescriptorBlobBuilder(m_sectorDescriptor).Build(*handler))
        m_aggregate->AddBlobHandler(handler.Get());
}

bool ColData::ReadAggregate() {
    // Only the blobs read here are checked; the others are carried unread.
    if (const BlobCollection *fields = m_aggregate->FindCollection(BlobTypeTraits<HeightFieldBlob>::typeId);
        fields && fields->GetCount() != 0) {
        // No height field is accepted, but several are refused, since nothing tells which one to
        // use.
        if (fields->GetCount() > 1) return false;
        BlobHandler *handler = fields->GetHandler(0);
        Ptr<HeightField> field;
        field.Adopt(new HeightField());
        if (!field || !field->SetBlobHandler(handler)) return false;
        m_heightField = field;
    }
    if (const BlobHandler *descriptor =
            m_aggregate->FindSingleHandler(BlobTypeTraits<ColDataSectorDescriptorBlob>::typeId)) {
        // The size is checked before the contents, so a blob too short for its header is never
        // looked into.
        if (!descriptor->GetBlob() || descriptor->GetDeepSize() < sizeof(ColDataSectorDescriptorBlob) ||
            !descriptor->IsNativeBlobIntact(descriptor->GetBlob(), descriptor->GetDeepSize()))
            return false;
        // Read into a copy: a damaged field array leaves the descriptor as it was.
        ColDataSectorDescriptor read;
        // Starts from the current values, so that whatever the read does not touch is copied back
        // unchanged.
        read.m_sectorName = m_sectorDescriptor.m_sectorName;
        read.m_generatorRelativeOutputDirectory = m_sectorDescriptor.m_generatorRelativeOutputDirectory;
        read.m_sectorGuid = m_sectorDescriptor.m_sectorGuid;
        BlobFieldsMapping mapping;
        read.FillBlobFieldsMapping(mapping);
        if (!mapping.ReadFromBlob(
                static_cast<const ColDataSectorDescriptorBlob *>(descriptor->GetBlob())->m_fields,
                descriptor->GetDeepSize()))
            return false;
        m_sectorDescriptor.m_sectorName = read.m_sectorName;
        m_sectorDescriptor.m_generatorRelativeOutputDirectory = read.m_generatorRelativeOutputDirectory;
        m_sectorDescriptor.m_sectorGuid = read.m_sectorGuid;
    }
    return true;
}

// Reuses an aggregate that is already set. A failure drops it too, even if it came from
// SetBlobAggregate.
bool ColData::Load(const char *path, FileOpener *opener) {
    if (!m_aggregate) m_aggregate.Adopt(new BlobAggregate());
    DefaultFileOpener defaultOpener;
    if (!m_aggregate || !m_aggregate->LoadFromFile(path, opener ? opener : &defaultOpener) ||
        !ReadAggregate()) {
        m_aggregate.Reset();
        return false;
    }
    return true;
}

bool ColData::LoadFromMemory(void *image, u64 imageSize) {
    if (!m_aggregate) m_aggregate.Adopt(new BlobAggregate());
    if (!m_aggregate || !m_aggregate->LoadFromMemory(image, imageSize, 0) || !ReadAggregate()) {
        m_aggregate.Reset();
        return false;
    }
    return true;
}

// Writes only what the aggregate holds; a field given through SetHeightField is not added to it
// here.
bool ColData::Save(const char *path, FileOpener *opener, u32 endianness) {
    if (!m_aggregate) return false;
    DefaultFileOpener defaultOpener;
    return m_aggregate->SaveToFile(path, opener ? opener : &defaultOpener, endianness);
}

} // namespace Ostra
