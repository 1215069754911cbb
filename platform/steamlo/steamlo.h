#pragma once
// Everything a caller of the stand-in includes.
#include "steamlo/steam_callbacks.h"
#include "steamlo/steam_entry_points.h"
