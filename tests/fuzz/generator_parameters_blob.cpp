// Arbitrary bytes as one of the generator's saved records, chosen by the first byte: parameters,
// abstract-graph parameters or run options, as an input/output file may hold them. Reading must
// stay inside the bytes whatever the counts and offsets say.
#include "navigation/support/fuzzstart.h"

#include "wendralgeneration/generator/generatorparameters.h"

using namespace Ostra;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    navtest::StartNavigationLibraryForFuzzing();
    if (size < 1 || size > (1u << 20)) return 0;
    const navtest::ExactImage exact(data + 1, size - 1);
    const void *image = exact.Data();
    const u32 bytes = u32(size - 1);
    switch (data[0] % 3) {
    case 0: {
        GeneratorParameters parameters;
        if (parameters.InitFromBlob(*static_cast<const GeneratorParametersBlob *>(image), bytes)) {
            GeneratorRunOptions options;
            ValidateGeneratorParameters(parameters, options);
        }
        break;
    }
    case 1: {
        GeneratorAbstractGraphParameters graph;
        graph.InitFromBlob(*static_cast<const GeneratorAbstractGraphParametersBlob *>(image), bytes);
        break;
    }
    default: {
        GeneratorRunOptions options;
        options.InitFromBlob(*static_cast<const GeneratorRunOptionsBlob *>(image), bytes);
        break;
    }
    }
    return 0;
}
