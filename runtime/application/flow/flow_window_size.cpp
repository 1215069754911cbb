/*
 * Asks the context's application for the window size, or gives 1280 x 720 when the context leads
 * to no application.
 */
#include "application/flow/flow_window_size.h"

#include "application/application/application.h"

namespace tarrowen {
namespace flow {

void window_size(const FlowContext *context, u32 &width, u32 &height) {
    const Application *application = context->environment ? context->environment->application : nullptr;
    if (application) {
        application->window_size(width, height);
    } else {
        width = 1280;
        height = 720;
    }
}

} // namespace flow
} // namespace tarrowen
