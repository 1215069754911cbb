#pragma once

#include "foundation/config/const_config_item.h"
#include "foundation/config/global_allocators.h"
#include "foundation/config/make_const_config.h"
#include "foundation/config/settings_text.h"
#include "foundation/memory/memory_globals.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarrowen::test {

// Settings text compiled into a constant configuration, kept for the test's life.
struct ConfigText {
    explicit ConfigText(const std::string &text) {
        ConfigValue tree(memory_globals::default_allocator());
        EXPECT_EQ(config::parse(text.c_str(), u32(text.size()), tree), nullptr) << text;
        if (tree.is_nil()) tree.make_object();
        MemoryBlock block = make_const_config(memory_globals::default_allocator(), tree);
        words.resize(block.size / 4);
        memcpy(words.data(), block.pointer, block.size);
        memory_globals::default_allocator().deallocate(block.pointer);
    }
    ConstConfigItem root() const { return ConstConfigItem::root(words.data()); }
    ConstConfigItem operator[](const char *key) const { return root()[key]; }

    std::vector<u32> words;
};

// Parsing and compiling settings take memory of the global allocators.
using WithRenderConfig = WithGlobalAllocators;

} // namespace tarrowen::test
