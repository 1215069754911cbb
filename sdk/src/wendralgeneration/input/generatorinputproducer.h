#pragma once

#include "wendralruntime/base/refcount.h"

namespace Ostra {

class ClientInputConsumer;
class GeneratorSector;

// The client's side of a generation: pushes one sector's triangles, seed points and tag volumes
// into the consumer; false when the sector's input cannot be produced.
class GeneratorInputProducer : public RefCountImpl {
public:
    virtual bool ProduceSectorInputs(GeneratorSector &sector, ClientInputConsumer &consumer) = 0;
    // The sector's own tag volumes, seed points and input files first, then the producer's input;
    // false at the first input file the consumer refuses.
    bool PushSectorInputs(GeneratorSector &sector, ClientInputConsumer &consumer);
};

} // namespace Ostra
