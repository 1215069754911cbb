#pragma once

#include "foundation/types.h"

namespace tarrowen {

class ResourceManager;
class Unit;
struct PlayingStory;

// Applies the run of transform curves from `first` (kind 0, one unit index, one node) to the node's
// local transform, relative to the story pose. Returns the index after the run; a node the unit
// lacks skips the run.
u32 apply_transform_channels(PlayingStory &story, const void *data, u32 unit_index, Unit &unit,
                             u32 curve_count, u32 first);

// Starts the active clips (clip indices) not yet started on the unit's blender, each on a layer
// above the unit's state machine with speed 0, and sets every active clip's time from the story.
void apply_clips(PlayingStory &story, const u32 *active, u32 count, Unit &unit, ResourceManager *resources);

// The story's unit of a level unit index, or null when it gave none or the unit is gone.
Unit *story_unit(const PlayingStory &story, u32 unit_index);

} // namespace tarrowen
