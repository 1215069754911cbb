/*
 * Lists the chosen sector builders in a blob index, one entry each with file name, GUID and
 * extent. The template does the layout, and the derived builders decide through Chooses who gets
 * an entry.
 */
#include "wendralgeneration/generator/generateddataindexbuilders.h"

#include "wendralgeneration/common/generatorfilesystem.h"
#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralgeneration/generator/generatorsector.h"
#include "wendralgeneration/generator/generatorsectorbuilder.h"

#include <cstring>

namespace Ostra {

template <typename Index> void DataIndexBuilder<Index>::DoBuild() {
    u32 count = 0;
    // The entries lie in one array, so they are counted first. Chooses is asked again below and
    // must answer the same, or k would run past count.
    for (uptr i = 0; i < m_builders.GetSize(); ++i)
        count += Chooses(*m_builders[i], i) ? 1u : 0u;
    if (count == 0) return; // no content
    DataIndexEntryBlob *entries = this->AllocArray(BlobField(this->GetRoot(), &Index::m_entries), count);
    u32 k = 0;
    for (uptr i = 0; i < m_builders.GetSize(); ++i) {
        const GeneratorSectorBuilder &builder = *m_builders[i];
        if (!Chooses(builder, i)) continue;
        DataIndexEntryBlob *entry = BlobElement(entries, k++);
        const String name(builder.GetSector().m_sectorName.CStr(), m_suffix, "");
        this->CopyString(BlobField(entry, &DataIndexEntryBlob::m_fileName), name.CStr());
        // Names are laid out whether or not the builder is writing; the plain fields are set only
        // when it is.
        if (this->IsWriting()) {
            entry->m_sectorGuid = builder.GetSector().m_sectorGuid;
            builder.ComputeExtent(entry->m_extent);
        }
    }
}

// The template's body is in this file, so the index types it serves are instantiated here.
template class DataIndexBuilder<NavDataIndex>;
template class DataIndexBuilder<ColDataIndex>;
template class DataIndexBuilder<AbstractDataIndex>;

bool ColDataIndexBuilder::Chooses(const GeneratorSectorBuilder &builder, uptr) const {
    return builder.MakesColData();
}

AbstractDataIndexBuilder::AbstractDataIndexBuilder(const Array<GeneratorSectorBuilder *> &builders,
                                                   const GeneratorInputOutput &record)
    : DataIndexBuilder(builders, ".AbstractData") {
    // m_count stays 0, which chooses no builder.
    if (record.m_abstractGraphParameters.m_doGenerateAbstractGraphs == 0) return;
    for (GeneratorSectorBuilder *builder : builders)
        m_count += builder->GetSector().m_sectorChange != GeneratorSector::Change_Removed ? 1 : 0;
}

// Of five builders with one removed, m_count is 4 and positions 0 to 3 go on to the file test.
bool AbstractDataIndexBuilder::Chooses(const GeneratorSectorBuilder &builder, uptr position) const {
    return position < m_count &&
           GeneratorFileSystem::Exists(builder.GetOutputFileName(".AbstractData").CStr());
}

} // namespace Ostra
