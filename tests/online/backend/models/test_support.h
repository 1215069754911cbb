#pragma once

#include "support/test_allocator.h"

#include "foundation/memory/memory_globals.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <string>

namespace backend_models_test {

// A parsed document that lives as long as the test's models borrow from it.
struct Document {
    explicit Document(const char *text) : root(cJSON_Parse(text)) { EXPECT_NE(root, nullptr) << text; }
    ~Document() { cJSON_Delete(root); }
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    cJSON *root;
};

// The unformatted text of a written object, which is released.
inline std::string printed(cJSON *written) {
    if (!written) return "<null>";
    char *text = cJSON_PrintUnformatted(written);
    std::string out = text ? text : "<print failed>";
    cJSON_free(text);
    cJSON_Delete(written);
    return out;
}

// Every test reads nested models through the thread's temp memory pool.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { tarrowen::memory_globals::init(); }
    void TearDown() override {
        tarrowen::memory_globals::shutdown();
        EXPECT_TRUE(allocator.blocks.empty()) << "models left arrays or maps behind";
    }
    tarrowen::test::TestAllocator allocator;
};

} // namespace backend_models_test
