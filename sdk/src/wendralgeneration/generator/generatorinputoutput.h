#pragma once

#include "wendralgeneration/generator/generatorparameters.h"
#include "wendralgeneration/generator/generatorsectorlist.h"
#include "wendralruntime/blob/blobhandler.h"

namespace Ostra {

class FileOpener;

// Everything a generation run needs besides its input geometry, saved as a ".GenIO" file so that a
// later run starts from where this one left. Members are released in reverse order: the index blobs
// (last first), the sectors, the compounds, the run options and the parameters.
class GeneratorInputOutput : public RefCountNTSImpl {
public:
    void Clear();
    // The records, compounds, index blobs (shared) and database index; not the sectors.
    void CopyFrom(const GeneratorInputOutput &other);
    void CopyFromSharingSectors(const GeneratorInputOutput &other);
    void CopyFromCopyingSectors(const GeneratorInputOutput &other, u32 releaseFlags);

    u32 AddSector(Ptr<GeneratorSector> sector) { return m_sectorList.AddSector(sector); }
    uptr GetSectorCount() const { return m_sectorList.GetSectorCount(); }
    GeneratorSector *GetSector(uptr index) const { return m_sectorList.GetSector(index); }
    Ptr<GeneratorSector> GetSectorByGuid(const OvGuid &guid) const {
        return m_sectorList.GetSectorByGuid(guid);
    }
    Ptr<GeneratorSector> GetSectorByName(const char *name) const {
        return m_sectorList.GetSectorByName(name);
    }
    void SetInputSourceForAllSectors(u32 inputSource);
    void SetSectorChangeForAllSectors(u32 sectorChange);

    void AddGuidCompound(const GuidCompound &compound) { m_guidCompounds.m_compounds.PushBack(compound); }
    // Appended as they are, with stamp 0.
    void AddGuidCompound(const OvGuid *guids, u32 count);

    // Through a default opener over the given one (null: the library's).
    int Save(const char *fileName, FileOpener *opener = nullptr);
    // A failed load leaves what was read before the failure: the record is then unusable.
    int Load(const char *fileName, FileOpener *opener = nullptr);

    GeneratorParameters m_parameters;
    GeneratorAbstractGraphParameters m_abstractGraphParameters;
    GeneratorRunOptions m_runOptions;
    GuidCompoundArray m_guidCompounds;
    GeneratorSectorList m_sectorList;
    Ptr<BlobHandler> m_navDataIndex;
    Ptr<BlobHandler> m_abstractDataIndex;
    Ptr<BlobHandler> m_colDataIndex;
    u32 m_databaseIndex = 0;
};

} // namespace Ostra
