// Arbitrary bytes as a ".GenIO" file: the record loads or refuses it without reading outside the
// bytes, and nothing stays allocated once the record is gone.
#include "navigation/support/fuzzstart.h"
#include "navigation/support/memoryfile.h"

#include "wendralgeneration/generator/generatorinputoutput.h"

#include <vector>

using namespace Ostra;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    return navtest::FuzzWithoutLeaks(data, size, [](const u8 *data, size_t size) {
        navtest::BytesOpener opener;
        opener.bytes.assign(data, data + size);
        Ptr<GeneratorInputOutput> io;
        io.Adopt(new GeneratorInputOutput());
        io->Load("fuzz.GenIO", &opener);
    });
}
