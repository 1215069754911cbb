#pragma once

#include "wendralruntime/blob/blobfieldarray.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

// Which sector of a generation a NavData comes from.
struct SectorDescriptor {
    String m_sectorName;
    String m_generatorRelativeOutputDirectory;
    u32 m_databaseIndex = 0;

    void FillBlobFieldsMapping(BlobFieldsMapping &mapping);
};

// Stored as a field array named "SectorDescriptor".
struct SectorDescriptorBlob {
    BlobFieldArray m_fields;
};

class SectorDescriptorBlobBuilder final : public BlobBuilder<SectorDescriptorBlob> {
public:
    explicit SectorDescriptorBlobBuilder(SectorDescriptor &descriptor) : m_descriptor(descriptor) {}
    void DoBuild() override;

private:
    SectorDescriptor &m_descriptor;
};

} // namespace Ostra
