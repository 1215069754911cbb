#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/navmesh/identifiers/ovguid.h"

namespace Ostra {

class GeneratorInputOutput;
class GeneratorSectorBuilder;

// One sector of a ".DataIndex" index: its file's name (no folder), its GUID and the ground its
// cells cover (minimum x, minimum y, maximum x, maximum y).
struct DataIndexEntryBlob {
    BlobArray<char> m_fileName;
    OvGuid m_sectorGuid;
    float m_extent[4] = {3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
};
static_assert(sizeof(DataIndexEntryBlob) == 40);

struct NavDataIndex {
    BlobArray<DataIndexEntryBlob> m_entries;
};
struct AbstractDataIndex {
    BlobArray<DataIndexEntryBlob> m_entries;
};
struct ColDataIndex {
    BlobArray<DataIndexEntryBlob> m_entries;
};

// The entries of the chosen sector builders, in the driver's order, named by sector name + suffix.
template <typename Index> class DataIndexBuilder : public BlobBuilder<Index> {
public:
    DataIndexBuilder(const Array<GeneratorSectorBuilder *> &builders, const char *suffix)
        : m_builders(builders), m_suffix(suffix) {}
    void DoBuild() override;

protected:
    virtual bool Chooses(const GeneratorSectorBuilder &builder, uptr position) const = 0;

private:
    const Array<GeneratorSectorBuilder *> &m_builders;
    const char *m_suffix;
};

// Every sector builder.
class NavDataIndexBuilder final : public DataIndexBuilder<NavDataIndex> {
public:
    explicit NavDataIndexBuilder(const Array<GeneratorSectorBuilder *> &builders)
        : DataIndexBuilder(builders, ".NavData") {}

protected:
    bool Chooses(const GeneratorSectorBuilder &, uptr) const override { return true; }
};

// The builders that make ColData.
class ColDataIndexBuilder final : public DataIndexBuilder<ColDataIndex> {
public:
    explicit ColDataIndexBuilder(const Array<GeneratorSectorBuilder *> &builders)
        : DataIndexBuilder(builders, ".ColData") {}

protected:
    bool Chooses(const GeneratorSectorBuilder &builder, uptr) const override;
};

// As many of the first builders as there are sectors not removed (the driver sorts removed
// sectors last), and none unless the run generates abstract graphs; of those, the sectors whose
// ".AbstractData" was written (a sector without graph has none).
class AbstractDataIndexBuilder final : public DataIndexBuilder<AbstractDataIndex> {
public:
    AbstractDataIndexBuilder(const Array<GeneratorSectorBuilder *> &builders,
                             const GeneratorInputOutput &record);

protected:
    bool Chooses(const GeneratorSectorBuilder &builder, uptr position) const override;

private:
    uptr m_count = 0;
};

} // namespace Ostra
