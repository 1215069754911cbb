// The one translation unit that defines the interface ids vkd3d's headers declare: it compiles alone,
// with INITGUID defined (CMakeLists.txt), so that no header reached it without the definitions.
#include "d3d12/d3d12.h"
