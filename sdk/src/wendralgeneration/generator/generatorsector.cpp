/*
 * Holds a sector's settings and last-run results, saves them as a blob record and reads them back.
 * FillFieldsMapping() binds the scalar fields and output file names, and both InitFromBlob() and
 * GeneratorSectorBlobBuilder::DoBuild() use it, so loading and saving follow one list. The arrays
 * and cell boxes travel beside that list as members of the record. Loading checks the arrays first
 * and changes the sector only afterwards. The remaining methods compose output file names and
 * write the regular NavData to a file.
 */
#include "wendralgeneration/generator/generatorsector.h"

#include "wendralgeneration/common/generatorfilesystem.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/files/fileopener.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/world/coldata.h"

#include <cstring>

namespace Ostra {

namespace {
// A name array of the record: inside the bounds and ending in its NUL.
const char *NameIn(const BlobBounds &bounds, const BlobArray<char> &name) {
    // The last counted character must be the NUL: an array of 4 holding "abc" passes because
    // text[3] is '\0'. An earlier NUL only shortens the String made from it.
    const char *text = bounds.Values(name);
    return text && text[name.GetCount() - 1] == '\0' ? text : nullptr;
}

// Every array of the record lies inside the bounds (empty ones need no place).
template <typename T> bool Fits(const BlobBounds &bounds, const BlobArray<T> &a) {
    // For an array of arrays this covers the outer one only, which is why InitFromBlob() also runs
    // each inner name through NameIn().
    return a.GetCount() == 0 || bounds.Values(a) != nullptr;
}

template <typename T> void CopyInto(Array<T> &to, const BlobBounds &bounds, const BlobArray<T> &from) {
    // Clearing first lets an empty saved array empty the target, instead of leaving elements from
    // before the load.
    to.Clear();
    if (const T *values = bounds.Values(from)) to.Append(values, from.GetCount());
}
} // namespace

GeneratorSector::GeneratorSector() = default;

GeneratorSector::GeneratorSector(const OvGuid &guid, const char *name)
    : m_sectorGuid(guid), m_sectorName(name) {}

// Members are listed by hand, so a field added to the class must be added here too, or copies get
// its default value. The Ptr members end up pointing to the same ClientInput, NavData and ColData
// objects as the source.
GeneratorSector::GeneratorSector(const GeneratorSector &o)
    : RefCountNTSImpl(o), m_sectorGuid(o.m_sectorGuid), m_sectorName(o.m_sectorName),
      m_navDataCellBox(o.m_navDataCellBox), m_isPatch(o.m_isPatch), m_inputSource(o.m_inputSource),
      m_inputFileNames(o.m_inputFileNames), m_seedPoints(o.m_seedPoints), m_tagVolumes(o.m_tagVolumes),
      m_clientInputSlot(o.m_clientInputSlot), m_clientInput(o.m_clientInput),
      m_sectorChange(o.m_sectorChange), m_isClientInputSaveEnabled(o.m_isClientInputSaveEnabled),
      m_colDataSwitch(o.m_colDataSwitch), m_clientInputAbsoluteFileName(o.m_clientInputAbsoluteFileName),
      m_navDataAbsoluteFileName(o.m_navDataAbsoluteFileName),
      m_navDataPatchAbsoluteFileName(o.m_navDataPatchAbsoluteFileName),
      m_colDataAbsoluteFileName(o.m_colDataAbsoluteFileName), m_navData(o.m_navData),
      m_patchNavData(o.m_patchNavData), m_colData(o.m_colData), m_generatedCells(o.m_generatedCells),
      m_generatedCellBox(o.m_generatedCellBox), m_consumedSeedPoints(o.m_consumedSeedPoints) {}

GeneratorSector::~GeneratorSector() = default;

// Writes the same values as the in-class initialisers, so the two lists have to change together.
// The result is a changed, non-patch sector that saves its ClientInput and, with m_colDataSwitch
// at 1, gets no ColData.
void GeneratorSector::SetDefaults() {
    m_sectorGuid = OvGuid();
    m_sectorName = "DefaultName";
    m_navDataCellBox.Clear();
    m_isPatch = 0;
    m_inputSource = InputSource_Auto;
    m_inputFileNames.Clear();
    m_seedPoints.Clear();
    m_tagVolumes.Clear();
    m_clientInputSlot = 0;
    m_clientInput.Reset();
    m_sectorChange = Change_Changed;
    m_isClientInputSaveEnabled = 1;
    m_colDataSwitch = 1;
    m_clientInputAbsoluteFileName = "";
    m_navDataAbsoluteFileName = "";
    m_navDataPatchAbsoluteFileName = "";
    m_colDataAbsoluteFileName = "";
    m_navData.Reset();
    m_patchNavData.Reset();
    m_colData.Reset();
    m_generatedCells.Clear();
    m_generatedCellBox.Clear();
    m_consumedSeedPoints.Clear();
}

// The flags are bits and can be combined: 3 drops the client input and both NavData. m_colData
// stays whatever the flags are.
void GeneratorSector::ReleaseInputs(u32 flags) {
    if (flags & Release_ClientInputSlot) {
        m_clientInputSlot = 0;
        m_clientInput.Reset();
    }
    if (flags & Release_NavData) {
        m_navData.Reset();
        m_patchNavData.Reset();
    }
}

// The mapping keeps the addresses of this sector's members, so the sector must outlive it and stay
// in place. AddField32 is given u32 members only. The names go with the saved fields, so renaming
// one here affects records saved earlier.
void GeneratorSector::FillFieldsMapping(BlobFieldsMapping &m) {
    constexpr u32 UInt = BlobFieldsMapping::FieldType_UInt;
    m.AddGuid("SectorGuid", &m_sectorGuid);
    m.AddString("SectorName", &m_sectorName);
    m.AddField32(UInt, "IsPatch", &m_isPatch);
    m.AddField32(UInt, "InputSource", &m_inputSource);
    m.AddField32(UInt, "SectorChange", &m_sectorChange);
    m.AddField32(UInt, "IsClientInputSaveEnabled", &m_isClientInputSaveEnabled);
    m.AddString("ClientInputAbsoluteFileName", &m_clientInputAbsoluteFileName);
    m.AddString("NavDataAbsoluteFileName", &m_navDataAbsoluteFileName);
    m.AddString("NavDataPatchAbsoluteFileName", &m_navDataPatchAbsoluteFileName);
    m.AddString("ColDataAbsoluteFileName", &m_colDataAbsoluteFileName);
}

bool GeneratorSector::InitFromBlob(const GeneratorSectorBlob &blob, const BlobBounds &bounds) {
    // Outside data: every array is checked before anything is read.
    if (!bounds.Contains(&blob, sizeof(blob)) || !Fits(bounds, blob.m_inputFileNames) ||
        !Fits(bounds, blob.m_seedPoints) || !Fits(bounds, blob.m_tagVolumes) ||
        !Fits(bounds, blob.m_generatedCells) || !Fits(bounds, blob.m_consumedSeedPoints))
        return false;
    const BlobArray<char> *names = bounds.Values(blob.m_inputFileNames);
    for (u32 i = 0; names && i < blob.m_inputFileNames.GetCount(); ++i)
        if (!NameIn(bounds, names[i])) return false;
    // Volumes are decoded into a local array because a later one can still fail; m_tagVolumes is
    // replaced only once all of them have been read.
    Array<ClientInputTagVolume> volumes;
    volumes.Resize(blob.m_tagVolumes.GetCount());
    const ClientInputTagVolumeBlob *volumeBlobs = bounds.Values(blob.m_tagVolumes);
    for (u32 i = 0; volumeBlobs && i < blob.m_tagVolumes.GetCount(); ++i)
        if (!ReadClientInputTagVolume(volumeBlobs[i], bounds, volumes[i])) return false;

    BlobFieldsMapping mapping;
    FillFieldsMapping(mapping);
    // From here on nothing returns false, so the sector is not left half loaded. The second
    // argument is the number of bytes from the start of the record to the end of the bounds;
    // m_fields is the record's first member, so it counts from there as well.
    mapping.ReadFromBlob(blob.m_fields, u32(uptr(bounds.end) - uptr(&blob)));
    m_navDataCellBox = blob.m_navDataCellBox;
    m_inputFileNames.Clear();
    for (u32 i = 0; names && i < blob.m_inputFileNames.GetCount(); ++i)
        m_inputFileNames.PushBack(String(NameIn(bounds, names[i])));
    CopyInto(m_seedPoints, bounds, blob.m_seedPoints);
    m_tagVolumes = volumes;
    CopyInto(m_generatedCells, bounds, blob.m_generatedCells);
    m_generatedCellBox = blob.m_generatedCellBox;
    CopyInto(m_consumedSeedPoints, bounds, blob.m_consumedSeedPoints);
    return true;
}

// For a sector named "A", the suffix ".NavData" gives "A.NavData" inside the absolute output
// directory.
String GeneratorSector::GetFileName(const GeneratorFileSystem &fileSystem, const char *suffix) const {
    return GeneratorFileSystem::MakeAbsolutePath(fileSystem.GetAbsoluteOutputDirectory().CStr(),
                                                 String(m_sectorName.CStr(), suffix, "").CStr());
}

String GeneratorSector::GetRelativeFileName(const GeneratorFileSystem &fileSystem, const char *suffix) const {
    return GeneratorFileSystem::MakeAbsolutePath(fileSystem.GetOutputDirectory().CStr(),
                                                 String(m_sectorName.CStr(), suffix, "").CStr());
}

// Returns 1 on success and 0 when there is no NavData, the file does not open or the aggregate
// fails to save. It writes m_navData and never m_patchNavData.
int GeneratorSector::SaveNavData(const char *fileName, FileOpener *opener, u32 endianness) {
    BlobAggregate *aggregate = m_navData ? m_navData->GetBlobAggregate() : nullptr;
    if (!aggregate) {
        OSTRA_LOG_WARNING("No NavData to be saved for sector [%s]", m_sectorName.CStr());
        return 0;
    }
    Ptr<File> file;
    // Opened only after the aggregate is known to exist, so a sector without NavData does not
    // touch a file already at that path.
    DefaultFileOpener(opener).OpenFile(file, fileName, OpenMode_Write);
    if (!file) {
        OSTRA_LOG_ERROR("Could not open file [%s] for writing", fileName);
        return 0;
    }
    return aggregate->Save(file.Get(), endianness) ? 1 : 0;
}

// The helper calls run whether or not IsWriting() is true, so their order and sizes must not
// depend on it, and the sector must not change during a build.
void GeneratorSectorBlobBuilder::DoBuild() {
    GeneratorSector &s = m_sector;
    BlobFieldsMapping mapping;
    s.FillFieldsMapping(mapping);
    BlobFieldArrayBuilder fields("SectorMembers", mapping);
    BuildContentWith(fields);

    GeneratorSectorBlob *root = GetRoot();
    const u32 nameCount = u32(s.m_inputFileNames.GetSize());
    BlobArray<char> *names = AllocArray(BlobField(root, &GeneratorSectorBlob::m_inputFileNames), nameCount);
    for (u32 i = 0; i < nameCount; ++i)
        CopyString(BlobElement(names, i), s.m_inputFileNames[i].CStr());
    CopyArray(BlobField(root, &GeneratorSectorBlob::m_seedPoints), s.m_seedPoints.GetData(),
              u32(s.m_seedPoints.GetSize()));
    const u32 volumeCount = u32(s.m_tagVolumes.GetSize());
    ClientInputTagVolumeBlob *volumes =
        AllocArray(BlobField(root, &GeneratorSectorBlob::m_tagVolumes), volumeCount);
    for (u32 i = 0; i < volumeCount; ++i) {
        // Each volume has its own builder, whose record is placed in the element already allocated
        // for it.
        ClientInputTagVolumeBlobBuilder volume(s.m_tagVolumes[i]);
        BuildRecordWith(volume, BlobElement(volumes, i));
    }
    CopyArray(BlobField(root, &GeneratorSectorBlob::m_generatedCells), s.m_generatedCells.GetData(),
              u32(s.m_generatedCells.GetSize()));
    CopyArray(BlobField(root, &GeneratorSectorBlob::m_consumedSeedPoints), s.m_consumedSeedPoints.GetData(),
              u32(s.m_consumedSeedPoints.GetSize()));
    // The boxes are assigned straight through the root pointer instead of through a helper, so
    // this must wait until the builder is really writing.
    if (IsWriting()) {
        root->m_navDataCellBox = s.m_navDataCellBox;
        root->m_generatedCellBox = s.m_generatedCellBox;
    }
}

} // namespace Ostra
