// Arbitrary bytes as a sector's ".IndexedMesh" and ".HeightField" input files: the consumer loads
// or refuses each without reading outside the bytes, and nothing stays allocated afterwards.
#include "navigation/support/fuzzstart.h"
#include "navigation/support/memoryfile.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorsector.h"
#include "wendralgeneration/input/clientinputconsumer.h"

using namespace Ostra;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    // A height field of this size already gives thousands of triangles.
    if (size > (1u << 14)) return 0;
    return navtest::FuzzWithoutLeaks(data, size, [](const u8 *bytes, size_t count) {
        navtest::BytesOpener opener;
        opener.bytes.assign(bytes, bytes + count);
        GeneratorSystem system;
        system.SetFileOpener(&opener);
        Ptr<GeneratorSector> sector;
        sector.Adopt(new GeneratorSector(OvGuid(), "fuzz"));
        sector->m_isClientInputSaveEnabled = 0;
        ClientInputConsumer consumer(system, *sector, nullptr, nullptr, nullptr, nullptr, nullptr);
        consumer.ConsumeIndexedMeshFile("fuzz.IndexedMesh");
        consumer.ConsumeHeightFieldFile("fuzz.HeightField");
    });
}
