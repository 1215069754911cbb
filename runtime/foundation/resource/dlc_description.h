#pragma once

#include "foundation/collection/dynamic_string.h"

namespace tarrowen {

struct InputArchive;

// One installed piece of downloadable content: its name and the package that holds it.
struct DLCItem {
    explicit DLCItem(Allocator &a) : name(a), package(a) {}
    DynamicString name;
    DynamicString package;
};

namespace dlc_description {

enum : u32 { VERSION = 1, NAME_LENGTH = 16 };

// True for the names of description files: exactly 16 hex digits.
bool is_description_name(const char *name);

// Reads version, name and package. Another version is the fatal version error for "dlc"; a
// description shorter than its fields gives false, so that one damaged install does not end the
// scan.
bool read(InputArchive &archive, DLCItem &item);

} // namespace dlc_description
} // namespace tarrowen
