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
};

} // namespace Ostra
