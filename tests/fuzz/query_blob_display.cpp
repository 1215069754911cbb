// Arbitrary bytes as a query blob handed to each of the fifteen query display builders, and as a
// path blob drawn with its channel. Every read stays inside the bytes, and a builder that refuses
// the blob has drawn nothing.
#include "navigation/support/fuzzstart.h"

#include "wendralruntime/path/livepathblob.h"
#include "wendralruntime/visualdebug/querydisplaylistbuilders.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/visualsystem/displaylist.h"
#include "wendralruntime/visualsystem/displaylistmanager.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

using namespace Ostra;

namespace {

struct ConnectedServer final : VisualDebugServer {
    bool SendBlob(BlobHandler &) override { return true; }
    bool IsTransportConnected() const override { return true; }
};

bool IsEmpty(const DisplayListScope &scope) {
    const DisplayList *list = scope.GetDisplayList();
    return !list || (list->m_shapes.IsEmpty() && list->m_texts.IsEmpty());
}

void Run(const u8 *data, size_t size) {
    const navtest::ExactImage exact(data, size);
    ConnectedServer server;
    DisplayListManager manager(&server);
    Ptr<QueryDisplayListBuilderRegistry> registry;
    registry.Adopt(new QueryDisplayListBuilderRegistry());
    for (u32 i = 0; i < registry->GetBuilderCount(); ++i) {
        DisplayListScope scope(&manager, true);
        scope.SetNameAndGroup("Fuzz", "Queries");
        if (!registry->GetBuilder(i)->Display(scope, exact.Data(), u32(size)) && !IsEmpty(scope))
            __builtin_trap();
    }
    if (size >= sizeof(PathBlob)) {
        DisplayListScope scope(&manager, true);
        QueryPathDisplayConfig config;
        config.mode = QueryPathDisplayConfig::Mode_ThreeColors;
        config.hasFirstSplit = config.hasSecondSplit = true;
        if (!DisplayQueryPath(scope, *static_cast<const PathBlob *>(exact.Data()), u32(size), config, true) &&
            !IsEmpty(scope))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    return navtest::FuzzWithoutLeaks(data, size, Run);
}
