#pragma once

#include "application/script/if_resource_package.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/resource/resource_loader.h"
#include "foundation/resource/resource_package.h"
#include "foundation/thread/thread_manager.h"
#include "lua_test_support.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarrowen::test {

// `ResourcePackage` registered, over a resource manager with its loader thread (no loose data) and
// the type "thing", whose resources the tests record directly as a completed load would.
class PackageScriptTest : public LuaTest {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    void SetUp() override {
        LuaTest::SetUp();
        script_interface_resource_package::load(*env);
        threads = std::make_unique<ThreadManager>(memory_globals::default_allocator(), "main");
        loader = std::make_unique<ResourceLoader>(*threads, nullptr);
        manager = std::make_unique<ResourceManager>(loader.get(), nullptr);
        manager->register_type("thing");
    }
    void TearDown() override {
        for (u64 key : locked)
            manager->unlock_resource(key);
        // Recorded things are the test's; packages must not unload them.
        for (auto &package : packages)
            package->state = ResourcePackage::CREATED;
        packages.clear();
        manager.reset();
        loader.reset();
        threads.reset();
        LuaTest::TearDown();
    }

    // A loose package listing the things of those names.
    ResourcePackage *make_package(const char *name, const std::vector<std::string> &things) {
        packages.push_back(std::make_unique<ResourcePackage>(memory_globals::default_allocator(),
                                                             manager.get(), IdString32(name).id()));
        ResourcePackagePart *part = packages.back()->add_loose_part();
        for (const std::string &thing : things)
            part->resources.push_back({IdString64("thing"), IdString64(thing.c_str())});
        return packages.back().get();
    }
    // Records a loaded thing held by `references` packages, locked by a user when asked.
    void record(const std::string &name, u32 references, bool lock) {
        void *data = &storage[name];
        {
            ScopedLock l(manager->lock);
            manager->find_type(IdString64("thing").id())->resources[IdString64(name.c_str())] = {data,
                                                                                                 references};
        }
        if (lock) {
            manager->lock_resource(u64(uintptr_t(data)), IdString32(name.c_str()).id());
            locked.push_back(u64(uintptr_t(data)));
        }
    }
    // The error of a chunk without the chunk's position that Lua puts in front; "" on success.
    std::string error(const std::string &code) {
        const std::string text = run(code.c_str());
        const size_t close = text.rfind("[string ", 0) == 0 ? text.find("\"]:") : std::string::npos;
        const size_t colon = close == std::string::npos ? close : text.find(':', close + 3);
        return colon == std::string::npos ? text : text.substr(colon + 2);
    }
    // Makes the package a Lua global.
    void set_package(const char *global, ResourcePackage *package) {
        script_interface_resource_package::push_package(L, package);
        lua_setglobal(L, global);
    }

    std::unique_ptr<ThreadManager> threads;
    std::unique_ptr<ResourceLoader> loader;
    std::unique_ptr<ResourceManager> manager;
    std::vector<std::unique_ptr<ResourcePackage>> packages;
    std::map<std::string, int> storage;
    std::vector<u64> locked;
};

} // namespace tarrowen::test
