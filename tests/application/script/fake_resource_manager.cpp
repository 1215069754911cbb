#include "lua_test_support.h"

#include <cstring>
#include <map>
#include <vector>

namespace tarrowen {

namespace {

// A real manager with the "lua" type, whose resources the tests record directly, as a completed
// load would. A "lua" resource: the chunk's size in the first word, the chunk from byte 12.
struct LuaResources {
    LuaResources() { manager.register_type("lua"); }

    test::TestAllocator allocator;
    ResourceManager manager{nullptr, nullptr, allocator};
    std::map<u64, std::vector<char>> blocks;
};

LuaResources &lua_resources() {
    static LuaResources resources;
    return resources;
}

ResourceTypeEntry &lua_type(LuaResources &r) {
    return *r.manager.find_type(IdString64("lua").id());
}

} // namespace

ResourceManager &test::lua_resource_manager() {
    return lua_resources().manager;
}

void test::add_lua_resource(const std::string &name, const std::string &chunk) {
    std::vector<char> block(12 + chunk.size());
    u32 size = u32(chunk.size());
    memcpy(block.data(), &size, 4);
    memcpy(block.data() + 12, chunk.data(), chunk.size());
    LuaResources &r = lua_resources();
    const IdString64 id(name.c_str());
    std::vector<char> &stored = r.blocks[id.id()] = std::move(block);
    ScopedLock l(r.manager.lock);
    lua_type(r).resources[id] = {stored.data(), 1};
}

void test::clear_lua_resources() {
    LuaResources &r = lua_resources();
    ScopedLock l(r.manager.lock);
    for (const auto &block : r.blocks)
        lua_type(r).resources.remove(IdString64(block.first));
    r.blocks.clear();
}

} // namespace tarrowen
