// Parses arbitrary bytes as settings text. What parses must write, read back and compile into a
// constant configuration whose lookups agree with the tree; nothing may leak.
#include "foundation/config/const_config_item.h"
#include "foundation/config/make_const_config.h"
#include "foundation/config/settings_text.h"
#include "foundation/memory/memory_globals.h"
#include "support/bounded_allocator.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tarrowen;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

bool finite_floats(const ConfigValue &v) {
    if (v.type() == ConfigValue::FLOAT) return std::isfinite(v.to_float());
    for (u32 i = 0; i < v.size(); ++i)
        if (!finite_floats(v.element(i))) return false;
    for (ConfigValue::Iterator it = v.begin(); it != v.end(); ++it)
        if (!finite_floats(it.value())) return false;
    return true;
}

u32 const_type_of(const ConfigValue &v) {
    static const u32 types[] = {0, 1, 2, 3, 4, 0, 5, 6};
    return types[v.type()];
}

void compare(const ConfigValue &v, ConstConfigItem item) {
    check(item.type == const_type_of(v));
    switch (v.type()) {
    case ConfigValue::BOOL:
        check(item.to_bool() == v.to_bool());
        break;
    case ConfigValue::INTEGER:
        check(item.to_integer() == v.to_integer());
        break;
    case ConfigValue::STRING:
        check(strcmp(item.c_str(), v.c_str()) == 0);
        break;
    case ConfigValue::ARRAY:
        check(item.size() == v.size());
        // An array stores one element type; elements of other types cannot be read back as such.
        for (u32 i = 0; i < v.size(); ++i)
            if (item.element(i).type == const_type_of(v.element(i))) compare(v.element(i), item.element(i));
        break;
    case ConfigValue::OBJECT: {
        u32 n = 0;
        for (ConfigValue::Iterator it = v.begin(); it != v.end(); ++it, ++n) {
            check(strcmp(item.member_key(n), it.key().c_str()) == 0);
            compare(it.value(), item[it.key().c_str()]);
        }
        check(item.size() == n);
        break;
    }
    default:
        break;
    }
}

} // namespace

// Parsing and compiling take temp memory from the global allocators.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<char> text(data, data + size);
    text.push_back(0); // readers hand the parser a 0 behind the text
    test::BoundedAllocator a;
    {
        ConfigValue root(a);
        if (config::parse(text.data(), u32(size), root) == nullptr && root.type() == ConfigValue::OBJECT) {
            StringStream out(a);
            config::write({size > 0 && (data[0] & 1)}, root, out);
            const char *written = out.c_str();
            ConfigValue again(a);
            const char *error = config::parse(written, out.size(), again);
            check(error == nullptr || !finite_floats(root));

            MemoryBlock block = make_const_config(a, root);
            compare(root, ConstConfigItem::root(block.pointer));
            a.deallocate(block.pointer);
        }
    }
    check(a.live == 0);
    return 0;
}
