// The resource manager's asynchronous loading: requests queued behind fences, handed to the loader
// thread in order, completed on the main thread, and the deferred release of render contexts.
#include "foundation/resource/resource_loader.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace {

const char *const CHANNEL = "ResourceManager";

// Zeroes the fields that the kind does not use, so a caller sets only its own. Stream fields start
// as NO_STREAM, which complete_request treats like a size of 0: no streamable data. The alignment
// of 4 is a default that load replaces with the type's.
LoadRequest new_request(u32 kind, u32 package, Bundle *source, u32 epoch) {
    LoadRequest r = {};
    r.kind = kind;
    r.package = package;
    r.source = source;
    r.alignment = 4;
    r.epoch = epoch;
    if (kind != LoadRequest::FENCE) r.stream_offset = r.stream_size = LoadRequest::NO_STREAM;
    return r;
}

// The epoch is compared too, because the same resource can be queued more than once, on different
// sides of a fence.
bool matches(const LoadRequest &r, const IdString64 &type, const IdString64 &name, u32 epoch) {
    return r.kind == LoadRequest::RESOURCE && r.type == type && r.name == name && r.epoch == epoch;
}

// Cancels the first matching request of the queue; false when none matches.
bool cancel_in(Queue<LoadRequest> &queue, const IdString64 &type, const IdString64 &name, u32 epoch,
               bool &cancelled) {
    for (u32 i = 0; i < queue.size(); ++i) {
        LoadRequest &r = queue[i];
        if (!matches(r, type, name, epoch)) continue;
        // The request is marked, not removed: it still travels through the loader, so
        // complete_request can hand back its render context.
        r.cancelled = 1;
        // An already loaded request took its reference at dispatch, so its package still owes an
        // unload and must not be told that the load was cancelled.
        cancelled = !r.already_loaded;
        return true;
    }
    return false;
}

} // namespace

void *ResourceManager::acquire_context() {
    return context_provider.acquire ? context_provider.acquire(context_provider.context) : nullptr;
}

void ResourceManager::load(u32 package, const IdString64 &type, const IdString64 &name, Bundle *source,
                           u8 *held) {
    // Still held when dispatch_requests locks again below, so the lock has to be recursive.
    ScopedLock l(lock);
    const ResourceTypeEntry *t = find_type(type.id());
    // Nothing is queued for an unknown type and `held` is not written, so the package owes no
    // unload.
    if (!t) {
        logging::log(
            LOG_WARNING, CHANNEL,
            temp_printf("Don't know how to load `%s` `%s`", id_names::text(type), id_names::text(name)));
        return;
    }
    // Carrying next_fence as its epoch makes the request wait for every fence inserted so far.
    LoadRequest r = new_request(LoadRequest::RESOURCE, package, source, next_fence);
    r.type = type;
    r.name = name;
    r.allocator = t->callbacks.allocator;
    r.alignment = t->callbacks.alignment;
    r.load = t->callbacks.load;
    r.user_data = t->callbacks.user_data;
    r.context = acquire_context();
    r.held = held;
    requests.push_back(r);
    dispatch_requests();
}

void ResourceManager::load_bundle_contents(u32 package, Bundle *source, Array<ResourceId> *resources,
                                           Array<ResourceId> *common_packages,
                                           HashSet<ResourceId, ResourceIdHash> *withheld) {
    // The loader thread fills the caller's containers, so they must outlive the request.
    // complete_request reports nothing for this kind; a fence inserted afterwards tells when they
    // are ready.
    LoadRequest r = new_request(LoadRequest::BUNDLE_CONTENTS, package, source, next_fence);
    r.resources_out = resources;
    r.common_packages_out = common_packages;
    r.withheld_out = withheld;
    requests.push_back(r);
    dispatch_requests();
}

u32 ResourceManager::insert_fence() {
    // With next_fence at 3, the fence gets id and epoch 3 and later requests get epoch 4. Those
    // stay queued until this fence comes back and raises completed_fences from 3 to 4.
    const u32 id = next_fence++;
    requests.push_back(new_request(LoadRequest::FENCE, 0, nullptr, id));
    dispatch_requests();
    return id;
}

void ResourceManager::dispatch_requests() {
    ScopedLock l(lock);
    while (!requests.empty()) {
        LoadRequest &r = requests.front();
        // Later epochs wait until the fences before them are back.
        if (r.epoch != completed_fences) break;
        // A loaded resource only takes a reference, unless it has streamable data: then it is read
        // again so that its new source is recorded. A cancelled request takes nothing: its package
        // owes no unload for it.
        if (r.kind == LoadRequest::RESOURCE && !r.cancelled) {
            ResourceTypeEntry *t = find_type(r.type.id());
            const u32 i = t ? t->resources.find(r.name) : HASH_MAP_END;
            if (i != HASH_MAP_END && t->resources.entries[i].value.data &&
                t->streams.find(r.name) == HASH_MAP_END) {
                // The reference is taken now rather than at completion, so an unload by another
                // holder in between cannot destroy the data.
                r.already_loaded = 1;
                ++t->resources.entries[i].value.ref_count;
                if (r.held) *r.held = 1;
            }
        }
        // Posted even when cancelled or already loaded, as the context is given back only once the
        // result returns.
        loader->post(r);
        requests.pop_front();
    }
}

void ResourceManager::handle_result(const LoadRequest &r) {
    // Fences are counted, not compared by id, which relies on their coming back in the order of
    // insertion.
    if (r.kind == LoadRequest::FENCE)
        ++completed_fences;
    else
        complete_request(r);
}

void ResourceManager::bring_loaded_online() {
    LoadRequest r;
    while (loader->try_get_result(r)) {
        handle_result(r);
        // The result may have been a fence, so the requests that waited behind it are posted
        // before the next one is fetched.
        dispatch_requests();
    }
}

void ResourceManager::flush() {
    dispatch_requests();
    LoadRequest r;
    while (loader->get_result(r)) {
        handle_result(r);
        // Posting the next epoch here keeps the loop going; otherwise get_result could run out of
        // work with requests still queued behind a fence.
        dispatch_requests();
    }
    release_all_deferred();
}

void ResourceManager::wait_for_fence(u32 id) {
    LoadRequest r;
    // Fence 3 is back once completed_fences has reached 4, so the wait goes on while the counter
    // is 3 or less.
    while (id >= completed_fences) {
        dispatch_requests();
        // Nothing in flight and nothing dispatched: a fence that was never inserted cannot come.
        if (!loader->get_result(r)) break;
        handle_result(r);
    }
    // The last result handled may have opened the next epoch, whose requests would otherwise wait
    // for a later dispatch.
    dispatch_requests();
    release_all_deferred();
}

void ResourceManager::complete_request(const LoadRequest &r) {
    if (r.kind != LoadRequest::RESOURCE) return;
    // Comes before the early returns, so cancelled, already loaded and failed requests give their
    // context back too.
    defer_release(r.context);
    if (r.cancelled || r.already_loaded) return;
    // Nothing to record: an entry without data would only stand in the way of later loads.
    if (r.not_found || !r.data) {
        logging::log_error(CHANNEL, temp_printf("Failed to load `%s` `%s`%s", id_names::text(r.type),
                                                id_names::text(r.name), r.not_found ? ": not found" : ""));
        return;
    }

    const bool has_stream = r.stream_size != 0 && r.stream_size != LoadRequest::NO_STREAM;
    const StreamSource new_source = {r.source, r.stream_offset, r.stream_size};
    bool duplicate = false;
    ResourceTypeCallbacks::Online bring_online = nullptr;
    void *user_data = nullptr;
    {
        ScopedLock l(lock);
        ResourceTypeEntry *t = find_type(r.type.id());
        TW_ASSERT(t, "Completing `%s.%s`, whose type is not registered", r.name.to_string(),
                  r.type.to_string());
        ResourceEntry &e = t->resources[r.name];
        if (e.data) {
            // Another request recorded it first, or it was read again for its new stream source.
            duplicate = true;
            // Two requests dispatched before either came back both read the data. The first
            // records it with a count of 1; the second raises the count to 2 and its own copy is
            // destroyed below, so pointers to the recorded data stay valid.
            ++e.ref_count;
            const u32 s = t->streams.find(r.name);
            if (s != HASH_MAP_END) {
                ResourceStreamList &list = t->streams.entries[s].value;
                if (list.count < ResourceStreamList::MAX_SOURCES)
                    list.sources[list.count++] = new_source;
                else
                    logging::log(LOG_WARNING, CHANNEL,
                                 temp_printf("`%s.%s` has %u stream sources already; another is not kept",
                                             r.name.to_string(), r.type.to_string(), list.count));
            }
        } else {
            if (has_stream) {
                ResourceStreamList &list = t->streams[r.name];
                list.count = 1;
                list.sources[0] = new_source;
            }
            e.data = r.data;
            e.ref_count = 1;
            ++t->change_count;
            bring_online = t->callbacks.bring_online;
            user_data = t->callbacks.user_data;
        }
    }
    // Reached only with a reference recorded; the failed and cancelled paths have returned and
    // leave the flag alone.
    if (r.held) *r.held = 1;
    if (duplicate) {
        destroy_data(r.type, r.data);
        return;
    }
    // The callback was copied under the lock and runs after this function has released it.
    if (bring_online) {
        // What it reads of the data fails naming the resource, as the load on the loader thread does.
        ErrorContextScope resource_context("resource", r.name);
        ErrorContextScope type_context("type", r.type);
        bring_online(user_data, r.data);
    }
    ++change_count;
}

void ResourceManager::destroy_resource(const ResourceTypeCallbacks &callbacks, void *data) {
    // A type's destroy callback may record GPU work, so it gets a context of its own. Without one,
    // the data goes straight back to the type's allocator, the same one that load put in the
    // request.
    if (callbacks.destroy) {
        void *context = acquire_context();
        callbacks.destroy(callbacks.user_data, data, *callbacks.allocator, context);
        defer_release(context);
    } else {
        callbacks.allocator->deallocate(data);
    }
}

void ResourceManager::destroy_data(const IdString64 &type, void *data) {
    ErrorContextScope context("type", type);
    ResourceTypeCallbacks callbacks;
    {
        ScopedLock l(lock);
        // The type must still be registered, since the lookup is not checked for null. The
        // callbacks are copied so that they can run without the lock.
        callbacks = find_type(type.id())->callbacks;
    }
    ensure_unlocked(u64(uintptr_t(data)));
    if (callbacks.bring_offline) callbacks.bring_offline(callbacks.user_data, data);
    destroy_resource(callbacks, data);
}

void ResourceManager::unload(const IdString64 &type, const IdString64 &name, Bundle *source) {
    ErrorContextScope resource_context("resource", name);
    ErrorContextScope type_context("type", type);
    ResourceTypeCallbacks callbacks;
    void *data;
    {
        ScopedLock l(lock);
        ResourceTypeEntry *t = find_type(type.id());
        const u32 i = t ? t->resources.find(name) : HASH_MAP_END;
        TW_ASSERT(i != HASH_MAP_END && t->resources.entries[i].value.data,
                  "Unloading `%s.%s`, which is not loaded", name.to_string(), type.to_string());
        ResourceEntry &e = t->resources.entries[i].value;
        // A count of 2 drops to 1 and the function returns with the data intact; only a drop from
        // 1 to 0 goes on to destroy it.
        if (--e.ref_count > 0) {
            // The other holders keep it; the source this holder brought goes.
            const u32 s = t->streams.find(name);
            if (s == HASH_MAP_END) return;
            ResourceStreamList &list = t->streams.entries[s].value;
            for (u32 k = 0; k < list.count; ++k) {
                // Only the first match is removed and the rest move down: removing B from A, B, C
                // lowers the count to 2 and leaves A, C.
                if (list.sources[k].source != source) continue;
                for (--list.count; k < list.count; ++k)
                    list.sources[k] = list.sources[k + 1];
                break;
            }
            return;
        }
        data = e.data;
        callbacks = t->callbacks;
    }
    ensure_unlocked(u64(uintptr_t(data)));
    if (callbacks.bring_offline) callbacks.bring_offline(callbacks.user_data, data);
    destroy_resource(callbacks, data);
    {
        ScopedLock l(lock);
        // Looked up again rather than reusing `t` and `e`, because the lock was released while the
        // callbacks ran and the maps may have changed. Stream sources go with the entry.
        ResourceTypeEntry *t = find_type(type.id());
        t->resources.remove(name);
        t->streams.remove(name);
        ++t->change_count;
    }
    ++change_count;
}

// Searches the undispatched requests first, then those the loader has not picked up. True means
// that the load will take no reference; false also covers a request that already holds one.
bool ResourceManager::cancel_load(const IdString64 &type, const IdString64 &name, u32 epoch) {
    bool cancelled = false;
    if (cancel_in(requests, type, name, epoch, cancelled)) return cancelled;
    // The loader's input queue is shared with its thread, so marking a request there needs the
    // loader's lock.
    ScopedLock l(loader->lock);
    if (cancel_in(loader->input, type, name, epoch, cancelled)) return cancelled;
    // Being read or finished: the caller unloads it as usual.
    return false;
}

void ResourceManager::defer_release(void *context) {
    if (!context) return;
    // The work is committed at once; only giving the context back is delayed. The counts in
    // `batches` add up to the size of `deferred`, oldest first, and release_deferred relies on
    // that.
    if (context_provider.commit) context_provider.commit(context_provider.context, context);
    deferred.push_back(context);
    ++batches.back();
}

void ResourceManager::release_deferred() {
    // One context committed into batches [1] is still kept after the first call, [1, 0], and the
    // second, [1, 0, 0]. The third call releases it and leaves [0, 0, 0].
    if (batches.size() >= 3) {
        const u32 n = batches[0];
        batches.erase(batches.begin());
        if (n) {
            for (u32 i = 0; i < n; ++i)
                context_provider.release(context_provider.context, deferred[i]);
            memmove(deferred.data(), deferred.data() + n, sizeof(void *) * (deferred.size() - n));
            deferred.resize(deferred.size() - n);
        }
    }
    batches.push_back(0);
}

void ResourceManager::release_all_deferred() {
    for (void *context : deferred)
        context_provider.release(context_provider.context, context);
    deferred.clear();
    batches.clear();
    // defer_release counts into the last batch, so there must be one open at all times.
    batches.push_back(0);
}

} // namespace tarrowen
