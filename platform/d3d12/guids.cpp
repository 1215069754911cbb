// The one translation unit that defines the interface ids vkd3d's headers declare.
#define INITGUID
#include "d3d12/d3d12.h"
