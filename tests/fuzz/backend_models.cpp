// Any bytes as a backend answer: parsed by cJSON, read into a login result, copied, written back and
// printed. cJSON and the models share one bounded allocator, and everything must come back to it.
#include "online/backend/models/login_result_models.h"

#include "foundation/memory/memory_globals.h"
#include "support/bounded_allocator.h"

using namespace tarrowen;
using namespace PlayFab::ClientModels;

namespace {

test::BoundedAllocator *hooked;

void *json_allocate(size_t size) {
    return hooked->allocate(size, 16).pointer;
}
void json_release(void *p) {
    hooked->deallocate(p);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    test::BoundedAllocator allocator(64u << 20);
    hooked = &allocator;
    cJSON_Hooks hooks = {json_allocate, json_release};
    cJSON_InitHooks(&hooks);
    if (cJSON *document = cJSON_ParseWithLength(reinterpret_cast<const char *>(data), size)) {
        {
            LoginResult result(allocator);
            result.ReadJson(document);
            // What the script would get, from a copy as the success path hands it on.
            LoginResult copy(result);
            cJSON *written = copy.WriteJson();
            if (char *text = cJSON_PrintUnformatted(written)) cJSON_free(text);
            cJSON_Delete(written);
            // Read again over the filled model, from the document's first member.
            result.ReadJson(document->child);
        }
        cJSON_Delete(document);
    }
    cJSON_InitHooks(nullptr);
    if (allocator.live != 0) __builtin_trap();
    return 0;
}
