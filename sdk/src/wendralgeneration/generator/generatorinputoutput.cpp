/*
 * Saves a generation run's settings, sectors, compounds and index blobs as one blob aggregate
 * file, reads them back, and copies them between records. Save turns each part into a blob of its
 * own type through AddBuilt, except the index blobs, which go in as they are. Load restores all
 * but those index blobs: it drops the ones the record held, so they have to be set again after a
 * load. Both sector-copying variants start from CopyFrom, which leaves the sector list alone, and
 * then either share or copy the sectors.
 */
#include "wendralgeneration/generator/generatorinputoutput.h"

#include "wendralgeneration/common/generatorfilesystem.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/files/fileopener.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navdata/databasedescriptor.h"

namespace Ostra {

namespace {
constexpr u32 GenIOMemoryTag = 193;

// The registry creates an empty handler from the blob's type id and the builder fills it. The
// handler joins the aggregate only once it is built, so a false result leaves the aggregate as it
// was.
template <typename Blob, typename Builder> bool AddBuilt(BlobAggregate &aggregate, Builder &&builder) {
    Ptr<BlobHandler> handler;
    handler.Adopt(BlobRegistry::GetBlobTypeDescriptor(BlobTypeTraits<Blob>::typeId)->CreateBlobHandler());
    if (!handler || !builder.Build(*handler)) return false;
    aggregate.AddBlobHandler(handler.Get());
    return true;
}

} // namespace

void GeneratorInputOutput::Clear() {
    m_parameters.SetDefaultValues();
    m_abstractGraphParameters.SetDefaultValues();
    m_runOptions.SetDefaultValues();
    m_guidCompounds.m_compounds.Clear();
    m_sectorList.Clear();
    m_navDataIndex.Reset();
    m_abstractDataIndex.Reset();
    m_colDataIndex.Reset();
}

// The index blobs are copied as pointers: both records then refer to the same blobs, while
// resetting or replacing a pointer in one record leaves the other unchanged.
void GeneratorInputOutput::CopyFrom(const GeneratorInputOutput &o) {
    if (&o == this) return;
    m_parameters = o.m_parameters;
    m_abstractGraphParameters = o.m_abstractGraphParameters;
    m_runOptions = o.m_runOptions;
    m_guidCompounds.m_compounds = o.m_guidCompounds.m_compounds;
    m_navDataIndex = o.m_navDataIndex;
    m_abstractDataIndex = o.m_abstractDataIndex;
    m_colDataIndex = o.m_colDataIndex;
    m_databaseIndex = o.m_databaseIndex;
}

void GeneratorInputOutput::CopyFromSharingSectors(const GeneratorInputOutput &o) {
    CopyFrom(o);
    m_sectorList.ShareSectorsOf(o.m_sectorList);
}

void GeneratorInputOutput::CopyFromCopyingSectors(const GeneratorInputOutput &o, u32 releaseFlags) {
    CopyFrom(o);
    m_sectorList.CopySectorsOf(o.m_sectorList, releaseFlags);
}

void GeneratorInputOutput::SetInputSourceForAllSectors(u32 inputSource) {
    for (uptr i = 0; i < m_sectorList.GetSectorCount(); ++i)
        m_sectorList.GetSector(i)->m_inputSource = inputSource;
}

void GeneratorInputOutput::SetSectorChangeForAllSectors(u32 sectorChange) {
    for (uptr i = 0; i < m_sectorList.GetSectorCount(); ++i)
        m_sectorList.GetSector(i)->m_sectorChange = sectorChange;
}

// A count of 0 still appends a compound, one without GUIDs, and guids is then not read.
void GeneratorInputOutput::AddGuidCompound(const OvGuid *guids, u32 count) {
    GuidCompound compound;
    for (u32 i = 0; i < count; ++i)
        compound.AppendGuid(guids[i]);
    m_guidCompounds.m_compounds.PushBack(compound);
}

int GeneratorInputOutput::Save(const char *fileName, FileOpener *opener) {
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    AddBuilt<GeneratorParametersBlob>(*aggregate, GeneratorParametersBlobBuilder(m_parameters));
    AddBuilt<GeneratorAbstractGraphParametersBlob>(
        *aggregate, GeneratorAbstractGraphParametersBlobBuilder(m_abstractGraphParameters));
    AddBuilt<GeneratorRunOptionsBlob>(*aggregate, GeneratorRunOptionsBlobBuilder(m_runOptions));
    // Sectors and compounds travel in one blob, which is why Load initialises both from the same
    // handler.
    AddBuilt<GeneratorSectorListBlob>(*aggregate,
                                      GeneratorSectorListBlobBuilder(m_sectorList, m_guidCompounds));
    // An index that is null or has no blob is skipped, so the file may hold none of the three and
    // the save still succeeds.
    for (BlobHandler *index : {m_navDataIndex.Get(), m_abstractDataIndex.Get(), m_colDataIndex.Get()})
        if (index && index->GetBlob()) aggregate->AddBlobHandler(index);
    DatabaseDescriptor database{m_databaseIndex};
    AddBuilt<DatabaseDescriptorBlob>(*aggregate, DatabaseDescriptorBlobBuilder(database));

    // The directory has to exist before the file is opened for writing, so this step comes first.
    if (!GeneratorFileSystem::MakeDirectoryForFile(fileName)) {
        OSTRA_LOG_ERROR("Failed to make directory for file [%s]", fileName);
        return 0;
    }
    Ptr<File> file;
    DefaultFileOpener(opener).OpenFile(file, fileName, OpenMode_Write);
    if (!file) {
        OSTRA_LOG_ERROR("Could not access file [%s]", fileName);
        return 0;
    }
    if (!aggregate->Save(file.Get(), 1)) {
        OSTRA_LOG_ERROR("Could not save GeneratorConfig blob to [%s]", fileName);
        return 0;
    }
    return 1;
}

// Returns 1 on success and 0 on failure. The members are filled directly as each blob is read, not
// through a temporary record.
int GeneratorInputOutput::Load(const char *fileName, FileOpener *opener) {
    Ptr<File> file;
    DefaultFileOpener(opener).OpenFile(file, fileName, OpenMode_Read);
    if (!file) {
        OSTRA_LOG_ERROR("Could not open file [%s]", fileName);
        return 0;
    }
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    if (!aggregate->Load(file.Get(), GenIOMemoryTag)) return 0;

    // The sector list is required exactly once: none or several end the load before any member has
    // changed.
    const BlobHandler *list = aggregate->FindSingleHandler(BlobTypeTraits<GeneratorSectorListBlob>::typeId);
    if (!list) {
        OSTRA_LOG_ERROR("GeneratorSectorListBlob count in aggregate file [%s] is different from 1", fileName);
        return 0;
    }
    if (!list->GetBlob()) return 0;
    const auto *listBlob = static_cast<const GeneratorSectorListBlob *>(list->GetBlob());
    // The end bound lies one past the last byte: with a deep size of 400, offsets 0 to 399 belong
    // to the blob. Both readers get these bounds because a damaged file can hold offsets that
    // point elsewhere.
    const BlobBounds bounds{static_cast<const u8 *>(list->GetBlob()),
                            static_cast<const u8 *>(list->GetBlob()) + list->GetDeepSize()};
    if (!m_sectorList.InitFromBlob(*listBlob, bounds) || !m_guidCompounds.InitFromBlob(*listBlob, bounds)) {
        OSTRA_LOG_ERROR("The sector list in the blob aggregate file [%s] is damaged", fileName);
        return 0;
    }

    if (!m_parameters.ReadFromAggregate(*aggregate)) {
        OSTRA_LOG_ERROR("Could not read GeneratorParameters in the blob aggregate file [%s]", fileName);
        return 0;
    }
    if (!m_abstractGraphParameters.ReadFromAggregate(*aggregate)) {
        OSTRA_LOG_ERROR("Could not read GeneratorAbstractGraphParameters in the blob aggregate file [%s]",
                        fileName);
        return 0;
    }
    if (!m_runOptions.ReadFromAggregate(*aggregate)) {
        OSTRA_LOG_ERROR("Could not read GeneratorRunOptions in the blob aggregate file [%s]", fileName);
        return 0;
    }
    // Unlike the blobs above, the database descriptor is optional: without it, or when it is
    // empty, m_databaseIndex keeps its present value and the load goes on.
    if (const BlobHandler *descriptor =
            aggregate->FindSingleHandler(BlobTypeTraits<DatabaseDescriptorBlob>::typeId)) {
        if (descriptor->GetBlob()) {
            DatabaseDescriptor database{m_databaseIndex};
            BlobFieldsMapping mapping;
            database.FillBlobFieldsMapping(mapping);
            mapping.ReadFromBlob(static_cast<const DatabaseDescriptorBlob *>(descriptor->GetBlob())->m_fields,
                                 descriptor->GetDeepSize());
            m_databaseIndex = database.m_databaseIndex;
        }
    }
    // Index blobs held from before belong to the earlier contents of this record, not to the file
    // just read. They are dropped only here, so a load that failed above still has them.
    m_navDataIndex.Reset();
    m_abstractDataIndex.Reset();
    m_colDataIndex.Reset();
    return 1;
}

} // namespace Ostra
