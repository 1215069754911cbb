// A bundle-only workshop mod: its bundle is checked before the bundle reader sees it, then its
// table of contents, description and package lists are read.
#include "foundation/resource/bundle.h"
#include "foundation/resource/bundle_check.h"
#include "foundation/utility/log.h"
#include "steam/workshop_mod_manager.h"

#include <cstdio>
#include <cstring>

namespace tarrowen::steam {

namespace {

enum : u32 { MAX_PACKAGE_BYTES = 1u << 20 };

// u32 count, count x {u64 type, u64 name}, then a version and by it a second list, unused here.
bool parse_package_list(const u8 *data, u32 size, Array<ResourceId> &out) {
    if (size < 4) return false;
    u32 count;
    memcpy(&count, data, 4);
    if (u64(count) * 16 > size - 4) return false;
    for (u32 i = 0; i < count; ++i) {
        u64 type, name;
        memcpy(&type, data + 4 + 16 * i, 8);
        memcpy(&name, data + 12 + 16 * i, 8);
        out.push_back({IdString64(type), IdString64(name)});
    }
    return true;
}

// The whole of a resource's chosen variant, when it has one that fits `limit`.
bool resource_bytes(BundleResource &r, Array<u8> &out, u32 limit) {
    if (r.empty || r.archive.size > limit) return false;
    out.resize(u32(r.archive.size));
    if (r.archive.size) r.archive.read(out.data(), u32(r.archive.size));
    return true;
}

void bundle_warning(const ModManager::ModRecord &m, const char *problem) {
    char line[512];
    snprintf(line, sizeof line, "Mod with id %llu: bundle %s/%s is damaged (%s), skipping.",
             static_cast<unsigned long long>(m.item_id), m.folder.c_str(), m.file_name.c_str(), problem);
    logging::log(LOG_WARNING, "ModManager", line);
}

} // namespace

bool read_bundle_mod(FileSystem &file_system, ModManager::ModRecord &m, Allocator &allocator) {
    char problem[200];
    if (!check_bundle(file_system, m.file_name.c_str(), allocator, problem, sizeof problem)) {
        bundle_warning(m, problem);
        return false;
    }
    Bundle bundle(&file_system, m.file_name.c_str(), m.stream_name.c_str(),
                  IdString64(m.file_name.c_str()).id(), allocator);
    Array<ResourceId> common(allocator);
    HashSet<ResourceId, ResourceIdHash> withheld(allocator);
    bundle.read_contents(m.contents, common, withheld);
    const IdString64 MOD_TYPE("mod"), PACKAGE_TYPE("package");
    Array<u8> bytes(allocator);
    for (const ResourceId &entry : m.contents) {
        if (entry.type != MOD_TYPE && entry.type != PACKAGE_TYPE) continue;
        BundleResource r = bundle.find_resource(entry.type, entry.name);
        if (entry.type == MOD_TYPE) {
            if (!resource_bytes(r, bytes, ModManager::MAX_DESCRIPTION + 16) || bytes.size() < 16) continue;
            m.info.set_length(bytes.size() - 16);
            memcpy(m.info.data(), bytes.data() + 16, bytes.size() - 16);
            m.info_loaded = true;
            continue;
        }
        Array<ResourceId> *list = make_new<Array<ResourceId>>(allocator, allocator);
        if (!resource_bytes(r, bytes, MAX_PACKAGE_BYTES) ||
            !parse_package_list(bytes.data(), bytes.size(), *list)) {
            make_delete(allocator, list);
            continue;
        }
        m.packages.push_back({entry.name.id(), list});
    }
    bundle.close();
    return true;
}

} // namespace tarrowen::steam
