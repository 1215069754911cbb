#pragma once

namespace tarrowen {

struct InputArchive;
struct UnitResource;

namespace unit_resource {

// Reads a compiled unit into `resource`, section by section. The data is outside input: every
// count, blob, limit and object reference is checked against what is left and what was read
// before, and a violation ends the process naming the resource (its `name`, set by the caller).
// A version other than 185 (with or without bit 16) is the resource version error.
void read(UnitResource &resource, InputArchive &archive);

} // namespace unit_resource
} // namespace tarrowen
