#pragma once

#include <cstdint>

namespace maximledger_plugin {

// MurmurHash2, 32-bit: the engine's hash of key and value texts, so that hashes agree with data
// hashed elsewhere.
uint32_t murmur_hash_32(const void *data, uint32_t length, uint32_t seed);

} // namespace maximledger_plugin
