// Compiled expression programs: whatever passes validation must evaluate within its stack and
// variables. Input: variable count, stack capacity, then the program's little-endian words.
#include "foundation/utility/expression_language.h"

#include <cstring>
#include <vector>

using namespace tarrowen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    u32 variable_count = data[0] % 17;
    u32 capacity = data[1] % 33;
    std::vector<u32> words((size - 2) / 4);
    if (!words.empty()) memcpy(words.data(), data + 2, words.size() * 4);

    u32 depth = 0;
    if (!expression_language::validate(words.data(), u32(words.size()), variable_count, depth)) return 0;
    std::vector<float> variables(variable_count, 1.5f);
    std::vector<float> storage(capacity ? capacity : 1);
    expression_language::Stack stack = {storage.data(), 0, capacity};
    u32 random_state = 7;
    expression_language::evaluate(words.data(), variables.data(), stack, random_state);
    return 0;
}
