#pragma once

#include "dxgi/adapter_list.h"

namespace tarrowen::dxgi {

// An adapter output as a factory collected it: its description and display modes.
IDXGIOutput *make_output(const OutputData &data);

} // namespace tarrowen::dxgi
