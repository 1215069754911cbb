// The one translation unit that defines the interface ids vkd3d's headers declare: it compiles alone,
// with INITGUID defined (CMakeLists.txt), so that no header reached it without the definitions.
#include "d3d12/d3d12.h"

// Ours: private to the process, apart from platform/dxgi's range.
const IID IID_IVulkanAdapter = {0x7a3c0e00, 0x51e2, 0x4c0b, {0x9a, 0x31, 0x6e, 0x44, 0x0f, 0x2d, 0x8b, 0x17}};
