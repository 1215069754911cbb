#pragma once

#include "wendralgeneration/generator/generatornavdataelement.h"
#include "wendralgeneration/generator/generatorreport.h"
#include "wendralgeneration/generator/guidcompoundmap.h"
#include "wendralgeneration/input/sectorinputdata.h"
#include "wendralruntime/base/refcount.h"
#include "wendralruntime/collision/indexedmesh.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/world/initconfigs.h"

namespace Ostra {

class BlobAggregate;
class GeneratorInputProducer;
class GeneratorNavDataElement;
class GeneratorSector;
class GeneratorSystem;
class GeneratorTileInputLoader;
class HeightField;
struct SharedIndexedMesh;

// Carries one sector of a run from its input to its ".NavData" and ".ColData" files: produces the
// input, owns the sector's NavData elements and aggregates them.
class GeneratorSectorBuilder : public RefCountNTSImpl {
public:
    GeneratorSectorBuilder(GeneratorSystem &system, GeneratorSector &sector);
    ~GeneratorSectorBuilder() override;
    GeneratorSectorBuilder(const GeneratorSectorBuilder &) = delete;
    GeneratorSectorBuilder &operator=(const GeneratorSectorBuilder &) = delete;

    void UpdateGenerationFlags();
    // The producer may be null only for a sector that reads its ClientInput file.
    bool ProduceInputs(GeneratorInputProducer *producer);
    GeneratorNavDataElement *GetOrCreateNavDataElement(const GuidCompound &key);

    // The loops over the elements, in key order; each stops at the first failing element.
    bool GenerateCells(GeneratorTileInputLoader *loader);
    bool IntegrateTagVolumes();
    bool FilterSeedOrSurface();
    bool AggregateNavDataElements();
    bool BuildNavData();
    bool BuildColData();
    bool SaveNavData(const char *fileName, BlobAggregate &aggregate);
    bool SaveColData(const char *fileName, BlobAggregate &aggregate);
    void ReleaseNavDataElements();

    // The cells of the element blobs; empty (minimum 0x7fffffff) without any.
    void ComputeCellBox(CellBox &box) const;
    // The ground the cells cover: minimum x, minimum y, maximum x, maximum y in world units.
    void ComputeExtent(float extent[4]) const;
    void FillReport();
    String GetSectorTempDirectory() const;
    String GetTileFileName(i32 x, i32 y) const;
    // The sector name with the suffix, in the run's absolute output folder.
    String GetOutputFileName(const char *suffix) const;

    GeneratorSystem &GetSystem() const { return m_system; }
    GeneratorSector &GetSector() const { return *m_owner.m_sector; }
    SectorInputData *GetInputData() const { return m_inputData; }
    // Once the cell map holds the inputs.
    void ReleaseInputData() {
        delete m_inputData;
        m_inputData = nullptr;
    }
    SectorInputOwner &GetInputOwner() { return m_owner; }
    bool AreInputsProduced() const { return m_inputsProduced != 0; }
    bool IsToBuild() const { return m_toBuild; }
    void SetToBuild(bool toBuild) { m_toBuild = toBuild; }
    bool MakesColData() const { return m_makeColData; }
    const Array<GeneratorNavDataElement *> &GetNavDataElements() { return m_elements->GetSortedValues(); }
    const Array<Vec3f> &GetConsumedSeedPoints() const { return m_seedPoints; }
    const Array<TagVolumeInitConfig> &GetConsumedTagVolumes() const { return m_tagVolumes; }
    GeneratorSectorReport &GetReport() { return m_report; }

private:
    GeneratorSystem &m_system;
    SectorInputOwner m_owner;
    SectorInputData *m_inputData = nullptr;
    u32 m_inputsProduced = 0;
    Array<Vec3f> m_seedPoints;
    Array<TagVolumeInitConfig> m_tagVolumes;
    IndexedMesh m_collisionMesh;
    Array<Ptr<SharedIndexedMesh>> m_indexedMeshes;
    Ptr<HeightField> m_heightField;
    GuidCompoundMap<GeneratorNavDataElement> *m_elements = nullptr;
    bool m_toBuild = false;
    bool m_makeColData = false;
    GeneratorSectorReport m_report;
};

} // namespace Ostra
