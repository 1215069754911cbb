/*
 * Builds the list of subscribed workshop mods and serves their descriptions and resource packages.
 * start_scan empties the list and queues a command that runs scan on the manager's thread; callers
 * then poll is_scanning, which also drives that thread. While the scan flag is set num_mods is 0,
 * and the calls that take an index expect one below that count. A mod has either a single .mod
 * file, whose text is read on first request, or a single bundle, which is read during the scan.
 */
#include "steam/workshop_mod_manager.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/network/file_client.h"
#include "foundation/os/directory.h"
#include "foundation/os/file.h"
#include "foundation/os/file_open.h"
#include "foundation/resource/bundle_check.h"
#include "foundation/resource/resource_package.h"
#include "foundation/utility/log.h"
#include "steam/workshop_items.h"
#include "steamlo/steam_entry_points.h"

#include <cstdio>
#include <cstring>

namespace tarrowen::steam {

namespace {

const char *const MOD_CHANNEL = "ModManager";

void mod_warning(const char *format, u64 item) {
    char line[128];
    snprintf(line, sizeof line, format, static_cast<unsigned long long>(item));
    logging::log(LOG_WARNING, MOD_CHANNEL, line);
}

bool ends_with(const char *name, const char *suffix) {
    // The length test keeps the pointer from landing before the name. "a.mod_bundle" does not end
    // in ".mod", so bundles are not counted as .mod files.
    const size_t n = strlen(name), s = strlen(suffix);
    return n >= s && strcmp(name + n - s, suffix) == 0;
}

// 16 lower-case hexadecimal digits and ".mod_bundle".
bool is_bundle_name(const char *name) {
    // 16 digits and 11 characters of suffix make 27; with the length known, the accesses below
    // stay inside the name.
    if (strlen(name) != 27 || strcmp(name + 16, ".mod_bundle") != 0) return false;
    for (int i = 0; i < 16; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
    return true;
}

// The files directly in the folder that `accept` takes (no subfolders): how many, and the first.
template <typename Accept> u32 matching_files(const char *folder, Accept accept, DynamicString &first) {
    os::DirectoryListing listing;
    // A folder that cannot be opened counts as one without matches, and `first` keeps its value.
    if (!os::open_directory(folder, listing)) return 0;
    u32 n = 0;
    const char *name;
    os::FileAttributes attributes;
    while (os::next_directory_entry(listing, name, attributes)) {
        if (attributes.is_directory || !accept(name)) continue;
        if (n++ == 0) first = name;
    }
    os::close_directory(listing);
    return n;
}

// Carries a scan through the command queue: the work is in `execute`, the notice to the manager in
// `complete`.
class ScanCommand final : public Command {
public:
    explicit ScanCommand(ModManager &manager) : manager(&manager) {}
    void execute() override { manager->scan(); }
    bool complete() override {
        manager->scan_done();
        return true;
    }
    ModManager *manager;
};

} // namespace

ModManager::ModRecord::ModRecord(Allocator &a, const char *folder_)
    : allocator(&a), file_name(a), stream_name(a), contents(a), info(a), packages(a), folder(a, folder_),
      file_client(make_new<FileClient>(a, folder_, true)) {}

// The record owns its package lists and its file client, so the lists must come from the same
// allocator the record was given.
ModManager::ModRecord::~ModRecord() {
    for (ModPackage &p : packages)
        make_delete(*allocator, p.resources);
    make_delete(*allocator, file_client);
}

ModManager::ModManager(ThreadManager &threads)
    : allocator("mod_manager", memory_globals::default_allocator()), mods(allocator), records{this},
      thread(allocator, threads, 16, "ModManager"), scanning(false) {}

ModManager::~ModManager() {}

// The records are freed by this member's destructor, after the body of ~ModManager. It uses `mods`
// and `allocator`, so it must be declared after both.
ModManager::RecordOwner::~RecordOwner() {
    manager->clear();
}

void ModManager::clear() {
    for (ModRecord *m : mods)
        make_delete(allocator, m);
    mods.clear();
}

bool ModManager::start_scan(bool) {
    // A second scan is refused because the running one is still filling `mods`.
    if (scanning) return false;
    // Set before the records go, so that num_mods already answers 0.
    scanning = true;
    clear();
    thread.push(make_new<ScanCommand>(allocator, *this));
    return true;
}

bool ModManager::is_scanning() {
    // More than a query: this is where the thread's queue is updated, so a caller waiting for the
    // scan has to keep calling it.
    thread.update();
    return scanning;
}

u32 ModManager::num_mods() {
    return scanning ? 0 : mods.size();
}

void ModManager::scan() {
    auto *ugc = static_cast<ISteamUGC *>(steamlo::find_interface("STEAMUGC_INTERFACE_VERSION010"));
    if (!ugc) return;
    const u32 count = ugc->GetNumSubscribedItems();
    if (!count) return;
    Array<u64> items(allocator);
    items.resize(count);
    const u32 n = ugc->GetSubscribedItems(items.begin(), count);
    // The number of subscriptions can change between the two calls, so the loop stops at the
    // smaller of the two counts.
    for (u32 i = 0; i < n && i < count; ++i) {
        ItemInstallInfo info;
        // `info` is filled only when the call returns true, hence the order of the two tests.
        if (!item_install_info(items[i], info) || info.failed) continue;
        DynamicString file(allocator);
        const u32 mod_files = matching_files(
            info.folder, [](const char *name) { return ends_with(name, ".mod"); }, file);
        if (mod_files > 1) {
            mod_warning("Mod with id %llu has more than one .mod file, skipping.", items[i]);
            continue;
        }
        if (mod_files == 0) {
            mod_warning("Mod with id %llu is missing .mod file, using deprecated mod loading", items[i]);
            // `file` is still empty here, since no .mod file matched, and now receives the
            // bundle's name.
            if (matching_files(info.folder, is_bundle_name, file) != 1) {
                mod_warning("Mod with id %llu does not have exactly one bundle, skipping.", items[i]);
                continue;
            }
        }
        ModRecord *m = make_new<ModRecord>(allocator, allocator, info.folder);
        m->file_name = file;
        m->item_id = items[i];
        if (mod_files == 0) {
            // A bundle-only mod keeps the scanned id; without a "mod" resource it has no description.
            m->stream_name = file;
            // "0123456789abcdef.mod_bundle" is cut to its 16 digits and becomes
            // "0123456789abcdef.stream".
            m->stream_name.set_length(16);
            m->stream_name.append(".stream");
            // Keeps mod_info from reading the bundle file as if it were description text.
            m->info_loaded = true;
            // Needs both file names set above. The record is not in `mods` yet, so on failure it
            // has to be freed here.
            if (!read_bundle_mod(*m->file_client, *m, allocator)) {
                make_delete(allocator, m);
                continue;
            }
        }
        mods.push_back(m);
    }
}

ModText ModManager::mod_info(u32 index) {
    ModRecord &m = *mods[index];
    if (!m.info_loaded) {
        // Set before the file is opened, so a failure is not retried and the description stays
        // empty.
        m.info_loaded = true;
        char path[1024];
        snprintf(path, sizeof path, "%s/%s", m.folder.c_str(), m.file_name.c_str());
        u32 error = 0;
        os::FileHandle f = os::open_file_for_input(path, error);
        u64 size = 0;
        if (!error && os::file_size(f, size)) {
            // Downloaded content: the description is read up to its limit.
            const u32 n = size < MAX_DESCRIPTION ? u32(size) : u32(MAX_DESCRIPTION);
            m.info.set_length(n);
            // The first length makes room for the read, the second cuts the text to the bytes that
            // really came.
            m.info.set_length(os::read_file(f, 0, m.info.data(), n));
        }
        if (!error) os::close_file(f);
    }
    return {m.info.c_str(), m.info.length()};
}

// A package comes from one of two places: the mod's own bundle, when a package list read during
// the scan names it, or a separate bundle named after the hash of `name`. Null when that separate
// bundle fails its check.
ResourcePackage *ModManager::resource_package(ResourceManager &resource_manager, u32 index,
                                              const char *name) {
    ModRecord &m = *mods[index];
    const IdString64 id(name);
    const ModPackage *listed = nullptr;
    for (const ModPackage &p : m.packages)
        if (p.name == id.id()) listed = &p;
    char bundle[32], stream[32];
    if (listed) {
        snprintf(bundle, sizeof bundle, "%s", m.file_name.c_str());
        snprintf(stream, sizeof stream, "%s", m.stream_name.c_str());
    } else {
        // The bundle named after the package; downloaded content, checked before it is read.
        snprintf(bundle, sizeof bundle, "%016llx.mod_bundle", static_cast<unsigned long long>(id.id()));
        snprintf(stream, sizeof stream, "%016llx.stream", static_cast<unsigned long long>(id.id()));
        char problem[200];
        if (!check_bundle(*m.file_client, bundle, allocator, problem, sizeof problem)) {
            char line[512];
            snprintf(line, sizeof line, "Mod with id %llu: package %s has no usable bundle %s/%s (%s).",
                     static_cast<unsigned long long>(m.item_id), name, m.folder.c_str(), bundle, problem);
            logging::log(LOG_WARNING, MOD_CHANNEL, line);
            return nullptr;
        }
    }
    ResourcePackage *package =
        make_new<ResourcePackage>(allocator, allocator, &resource_manager, u32(id.id() >> 32));
    ResourcePackagePart *part = package->add_bundle_part();
    // A listed package passes the hash of the bundle's file name, the same id read_bundle_mod
    // opened it with; otherwise the package's own hash names the bundle.
    part->bind_bundle(m.file_client, bundle, stream, listed ? IdString64(bundle).id() : id.id(),
                      PropertyPreferences{});
    if (listed) {
        // What the package lists, in the bundle's order.
        part->explicit_list = 1;
        // Resources the list names but the bundle lacks are left out, and the break keeps a name
        // listed twice from being added twice.
        for (const ResourceId &r : m.contents)
            for (const ResourceId &wanted : *listed->resources)
                if (r == wanted) {
                    part->resources.push_back(r);
                    break;
                }
    }
    return package;
}

void ModManager::release_resource_package(ResourcePackage *package) {
    // Packages are made with the manager's allocator and so must come back here; null is accepted.
    if (package) make_delete(allocator, package);
}

u64 ModManager::mod_id(u32 index) {
    return mods[index]->item_id;
}

} // namespace tarrowen::steam
