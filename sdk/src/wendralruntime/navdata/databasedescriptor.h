#pragma once

#include "wendralruntime/blob/blobfieldarray.h"

namespace Ostra {

// Which navigation database generated data is meant for: a field array "DatabaseDescriptor" with
// its one field "Database index".
struct DatabaseDescriptor {
    u32 m_databaseIndex = 0;

    void FillBlobFieldsMapping(BlobFieldsMapping &mapping) {
        mapping.AddField32(BlobFieldsMapping::FieldType_UInt, "Database index", &m_databaseIndex);
    }
};

struct DatabaseDescriptorBlob {
    BlobFieldArray m_fields;
};

class DatabaseDescriptorBlobBuilder final : public BlobBuilder<DatabaseDescriptorBlob> {
public:
    explicit DatabaseDescriptorBlobBuilder(DatabaseDescriptor &descriptor) : m_descriptor(descriptor) {}
    void DoBuild() override {
        BlobFieldsMapping mapping;
        m_descriptor.FillBlobFieldsMapping(mapping);
        BlobFieldArrayBuilder fields("DatabaseDescriptor", mapping);
        BuildContentWith(fields);
    }

private:
    DatabaseDescriptor &m_descriptor;
};

} // namespace Ostra
