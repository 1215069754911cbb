#pragma once

// The story writer lives with the game data writers, which compile level stories too.
#include "game_data/story_writer.h"
