// The navtag record the script layer and the C API exchange, and its conversion to and from the
// kit's editable navtag. Words 0, 1 and 2 of the record are the layer, smart object and user data
// ids; its colour is alpha, red, green, blue, 0 to 255.
#pragma once

#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/plugin/navtagdescription.h"

namespace wendral_plugin {

using NavTagData = NavTagDescription;

// A colour channel truncated to a byte; a value outside 0 to 255 (or NaN) is held to the range
// rather than converted wild.
inline Ostra::u8 colour_channel(float v) {
    return v >= 255.0f ? 255 : v >= 0.0f ? Ostra::u8(v) : 0;
}

// Null or exclusive: an exclusive tag without words in the kit's exclusive colour. Otherwise the
// colour truncated and the words grown to four (new ones -1): 0 the layer, 1 the smart object,
// 3 the user data; word 2 kept.
void to_kit_navtag(const NavTagData *record, Ostra::DynamicNavTag &tag);
// Alpha 255; an id the tag has no word for reads -1.
NavTagData from_kit_navtag(const Ostra::DynamicNavTag &tag);

} // namespace wendral_plugin
