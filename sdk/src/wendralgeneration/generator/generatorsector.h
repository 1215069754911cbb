#pragma once

#include "wendralgeneration/input/clientinput.h"
#include "wendralruntime/blob/blobfieldarray.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/navmesh/identifiers/ovguid.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

class FileOpener;
class GeneratorFileSystem;
class ColData;
class NavData;

// One independently generated piece of a navigation mesh: what the client says about it, and what
// the generator learnt about it in the last run (cells, written files, loaded data).
class GeneratorSector : public RefCountNTSImpl {
public:
    enum InputSource : u32 {
        InputSource_Auto = 0,
        InputSource_Producer = 1,
        InputSource_ClientInputFile = 2
    };
    enum Change : u32 { Change_Changed = 0, Change_Unchanged = 1, Change_Removed = 2 };
    enum ReleaseFlags : u32 { Release_NavData = 1, Release_ClientInputSlot = 2 };

    GeneratorSector();
    GeneratorSector(const OvGuid &guid, const char *name);
    // Shares the counted members of the other sector.
    GeneratorSector(const GeneratorSector &other);
    ~GeneratorSector() override;
    GeneratorSector &operator=(const GeneratorSector &) = delete;

    void SetDefaults();
    void ReleaseInputs(u32 flags);
    // "SectorMembers".
    void FillFieldsMapping(BlobFieldsMapping &mapping);
    // False, with the sector as it was, when an array of the record lies outside the bounds.
    bool InitFromBlob(const struct GeneratorSectorBlob &blob, const BlobBounds &bounds);
    // The sector name with the suffix, in the run's output folder.
    String GetFileName(const GeneratorFileSystem &fileSystem, const char *suffix) const;
    String GetRelativeFileName(const GeneratorFileSystem &fileSystem, const char *suffix) const;
    int SaveNavData(const char *fileName, FileOpener *opener, u32 endianness);

    OvGuid m_sectorGuid;
    String m_sectorName{"DefaultName"};
    CellBox m_navDataCellBox; // when not empty, the sector covers exactly these cells
    u32 m_isPatch = 0;
    u32 m_inputSource = InputSource_Auto;
    Array<String> m_inputFileNames; // ".HeightField" and ".IndexedMesh" files are consumed, others not
    Array<Vec3f> m_seedPoints;
    Array<ClientInputTagVolume> m_tagVolumes;
    u32 m_clientInputSlot = 0; // not saved; only emptied here
    Ptr<ClientInput> m_clientInput;
    u32 m_sectorChange = Change_Changed;
    u32 m_isClientInputSaveEnabled = 1;
    u32 m_colDataSwitch = 1; // 0: the sector also gets a ".ColData" file
    String m_clientInputAbsoluteFileName;
    String m_navDataAbsoluteFileName;
    String m_navDataPatchAbsoluteFileName;
    String m_colDataAbsoluteFileName;
    Ptr<NavData> m_navData;
    Ptr<NavData> m_patchNavData;
    Ptr<ColData> m_colData; // the collision data, once the generator makes it
    Array<CellPos> m_generatedCells;
    CellBox m_generatedCellBox;
    Array<Vec3f> m_consumedSeedPoints;

private:
    void SetClientDefaults();
};

// The saved form: 120 bytes.
struct GeneratorSectorBlob {
    BlobFieldArray m_fields;
    CellBox m_navDataCellBox;
    BlobArray<BlobArray<char>> m_inputFileNames;
    BlobArray<Vec3f> m_seedPoints;
    BlobArray<ClientInputTagVolumeBlob> m_tagVolumes;
    BlobArray<CellPos> m_generatedCells;
    CellBox m_generatedCellBox;
    BlobArray<Vec3f> m_consumedSeedPoints;
};
static_assert(sizeof(GeneratorSectorBlob) == 120);

class GeneratorSectorBlobBuilder final : public BlobBuilder<GeneratorSectorBlob> {
public:
    // The mapping binds the sector's fields; writing only reads them.
    explicit GeneratorSectorBlobBuilder(GeneratorSector &sector) : m_sector(sector) {}
    void DoBuild() override;

private:
    GeneratorSector &m_sector;
};

} // namespace Ostra
