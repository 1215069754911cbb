#pragma once

#include "wendralruntime/base/refcount.h"

namespace Ostra {

// The corridors computed around a path; the channel computation fills it.
class ChannelArray : public RefCountImpl {
public:
    ~ChannelArray() override = default;
};

} // namespace Ostra
