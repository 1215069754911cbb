#pragma once

namespace tarrowen {

class LuaEnvironment;

// The `Crypto` module: hashing, key derivation, encryption, random bytes and hex text. Registered
// whether or not the online services run; without them the primitives log that crypto is
// uninitialized and return nothing, while the hex functions still work.
void load_crypto_api(LuaEnvironment &env);

} // namespace tarrowen
