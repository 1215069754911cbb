/*
 * Writes a sector descriptor as a named field array, using one mapping from field names to
 * members.
 */
#include "wendralruntime/navdata/sectordescriptor.h"

namespace Ostra {

void SectorDescriptor::FillBlobFieldsMapping(BlobFieldsMapping &mapping) {
    mapping.AddString("SectorName", &m_sectorName);
    mapping.AddString("GeneratorRelativeOutputDirectory", &m_generatorRelativeOutputDirectory);
    mapping.AddField32(BlobFieldsMapping::FieldType_UInt, "Database index", &m_databaseIndex);
}

void SectorDescriptorBlobBuilder::DoBuild() {
    BlobFieldsMapping mapping;
    // The mapping takes the addresses of the descriptor's own members, so the fields are built
    // while it is alive.
    m_descriptor.FillBlobFieldsMapping(mapping);
    BlobFieldArrayBuilder fields("SectorDescriptor", mapping);
    BuildContentWith(fields);
}

} // namespace Ostra
