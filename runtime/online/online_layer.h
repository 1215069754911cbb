#pragma once

namespace tarrowen {

struct ApplicationLayer;

// The online services as the executables register them with the application
// (application_layers.h): the backend client from "init steam" until the game is gone, and the
// `PlayFab`, `RCon` and `Crypto` script modules.
const ApplicationLayer &online_layer();

} // namespace tarrowen
