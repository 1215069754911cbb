#pragma once

#include "wendralruntime/base/refcount.h"

namespace Ostra {

// The databases an object of a world is bound to; counted by one thread at a time.
class DatabaseBinding : public RefCountNTSImpl {};

} // namespace Ostra
