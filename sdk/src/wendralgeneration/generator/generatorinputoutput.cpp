#include "wendralgeneration/generator/generatorinputoutput.h"

namespace Ostra {

GeneratorOwnedBuffer::~GeneratorOwnedBuffer() {
    if (m_buffer) MemoryHeap::GetGlobalHeap()->Free(m_buffer);
}

} // namespace Ostra
