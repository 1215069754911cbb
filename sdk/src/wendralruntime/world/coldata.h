#pragma once

#include "wendralruntime/blob/blobfieldarray.h"
#include "wendralruntime/collision/heightfield.h"
#include "wendralruntime/navmesh/identifiers/ovguid.h"
#include "wendralruntime/strings/string.h"
#include "wendralruntime/world/worldelement.h"

namespace Ostra {

class BlobAggregate;
class FileOpener;

// Which sector of a generation a ColData comes from.
struct ColDataSectorDescriptor {
    String m_sectorName;
    String m_generatorRelativeOutputDirectory;
    OvGuid m_sectorGuid;

    void FillBlobFieldsMapping(BlobFieldsMapping &mapping);
};

// Stored as a field array named "SectorDescriptor".
struct ColDataSectorDescriptorBlob {
    BlobFieldArray m_fields;
};

class ColDataSectorDescriptorBlobBuilder final : public BlobBuilder<ColDataSectorDescriptorBlob> {
public:
    explicit ColDataSectorDescriptorBlobBuilder(ColDataSectorDescriptor &descriptor)
        : m_descriptor(descriptor) {}
    void DoBuild() override;

private:
    ColDataSectorDescriptor &m_descriptor;
};

// Collision data that a game puts into the collision world: a blob aggregate (a ".ColData" file)
// with the sector's height field and input meshes, and the sector it belongs to.
class ColData : public WorldElement {
public:
    static constexpr u32 Type = 9;

    ColData();
    ~ColData() override;

    u32 GetType() const override { return Type; }
    const char *GetTypeName() const override { return "ColData"; }

    HeightField *GetHeightField() const { return m_heightField.Get(); }
    void SetHeightField(HeightField *field) { m_heightField = field; }
    BlobAggregate *GetBlobAggregate() const { return m_aggregate.Get(); }
    void SetBlobAggregate(BlobAggregate *aggregate);

    // Adds the sector descriptor's blob to the aggregate; nothing without an aggregate.
    void AddSectorDescriptor();
    // Every blob is checked against its size before it is read; a failed load or read releases the
    // aggregate. The image must outlive the object.
    bool Load(const char *path, FileOpener *opener = nullptr);
    bool LoadFromMemory(void *image, u64 imageSize);
    // False without an aggregate.
    bool Save(const char *path, FileOpener *opener = nullptr, u32 endianness = 0);
    void Clear();

    ColDataSectorDescriptor m_sectorDescriptor;

private:
    // The height field (exactly one blob, or none) and the descriptor of the loaded aggregate.
    bool ReadAggregate();

    Ptr<BlobAggregate> m_aggregate;
    Ptr<HeightField> m_heightField;
};

} // namespace Ostra
