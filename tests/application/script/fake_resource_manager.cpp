#include "lua_test_support.h"

#include <cstring>
#include <map>
#include <vector>

namespace tarrowen {

namespace {

// A "lua" resource: the chunk's size in the first word, the chunk from byte 12.
std::map<u64, std::vector<char>> &lua_resources() {
    static std::map<u64, std::vector<char>> resources;
    return resources;
}

} // namespace

void test::add_lua_resource(const std::string &name, const std::string &chunk) {
    std::vector<char> block(12 + chunk.size());
    u32 size = u32(chunk.size());
    memcpy(block.data(), &size, 4);
    memcpy(block.data() + 12, chunk.data(), chunk.size());
    lua_resources()[IdString64(name.c_str()).id()] = block;
}

void test::clear_lua_resources() {
    lua_resources().clear();
}

bool ResourceManager::can_get(const IdString64 &type, const IdString64 &name) {
    return type == IdString64("lua") && lua_resources().count(name.id());
}

void *ResourceManager::get_void_ptr(const IdString64 &type, const IdString64 &name) {
    EXPECT_EQ(type, IdString64("lua"));
    return lua_resources().at(name.id()).data();
}

} // namespace tarrowen
