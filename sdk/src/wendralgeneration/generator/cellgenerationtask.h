#pragma once

#include "wendralgeneration/generator/generatorcelldescriptor.h"
#include "wendralgeneration/generator/generatorreport.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class GeneratorSystem;
struct InputCellBlob;

// Milliseconds spent per stage of one cell, indexed by the report's entries, which it sums.
struct CellGenerationTimings {
    u8 m_enabled = 0;
    float m_milliseconds[GeneratorProfilingStats::EntryCount] = {};
};

// One cell to generate: the run it belongs to, where it lies, the input chunks that cover it, and
// the holder its result goes to (shared with the sector).
class CellGenerationTask {
public:
    // Generates the cell into m_result; false when it failed (its result is then a floorless
    // NavCellBlob).
    bool Run();

    GeneratorSystem *m_system = nullptr;
    GeneratorCellDescriptor m_descriptor;
    Array<const InputCellBlob *> m_inputs;
    Ptr<BlobHandler> m_result;
    CellGenerationTimings m_timings;
};

} // namespace Ostra
