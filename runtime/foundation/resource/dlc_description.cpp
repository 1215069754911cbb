/*
 * Recognises description files by name and reads the two strings in them, checking the bytes left
 * before each read so that a truncated file gives false.
 */
#include "foundation/resource/dlc_description.h"
#include "foundation/io/input_archive.h"
#include "foundation/resource/resource_version.h"

namespace tarrowen::dlc_description {

namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The archive treats a short read as fatal; installed files are checked here first.
bool read_string(InputArchive &archive, DynamicString &s) {
    if (archive.remaining() < sizeof(u32)) return false;
    u32 length = 0;
    archive.read(length);
    // Compared before set_length, so a corrupt length of 4,000,000,000 with 20 bytes left neither
    // allocates nor reads.
    if (length > archive.remaining()) return false;
    s.set_length(length);
    archive.read(s.data(), length);
    return true;
}

} // namespace

bool is_description_name(const char *name) {
    u32 n = 0;
    // Stops at a 17th character, so an overlong name is not scanned to its end.
    for (; name[n]; ++n)
        if (n == NAME_LENGTH || !is_hex_digit(name[n])) return false;
    return n == NAME_LENGTH;
}

bool read(InputArchive &archive, DLCItem &item) {
    if (archive.remaining() < sizeof(u32)) return false;
    check_resource_version(archive, "dlc", VERSION);
    return read_string(archive, item.name) && read_string(archive, item.package);
}

} // namespace tarrowen::dlc_description
