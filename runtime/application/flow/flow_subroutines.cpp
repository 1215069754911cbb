/*
 * Prepares flows nested inside other flows in three passes that must run in this order. Resolving
 * stores each subroutine's data address in its node and sums the bytes needed; laying out copies
 * the images behind one another and stores each one's offset in its node; setup then follows those
 * offsets in an instance block to fill in the addresses of parent instance and environment. Each
 * pass recurses through the same subroutine lists.
 */
#include "application/flow/flow_subroutines.h"

#include "foundation/resource/resource_manager.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"

namespace tarrowen {
namespace flow {

namespace {

enum : u32 { NAME = 0, RESOLVED_DATA = 8, OFFSET = 16 };

u8 *field(const FlowNode *node, u32 offset) {
    // The only words of a block the runtime writes, when its resource comes online.
    return const_cast<u8 *>(reinterpret_cast<const u8 *>(node->data())) + offset;
}

u64 resolve(const FlowData *data, ResourceManager *manager, u32 nesting) {
    u64 total = 0;
    for (u32 i = 0; i < data->subroutine_count; ++i) {
        const FlowNode *n = node(data, subroutine_list(data)[i]);
        const IdString64 name(read_u64(field(n, NAME)));
        // The outermost list is at nesting 0, so nodes down to nesting 63 pass. The test precedes
        // the recursion, which a flow containing itself would never leave.
        if (nesting >= MAX_SUBROUTINE_NESTING)
            TW_ERROR("Flow subroutine `%s` is nested more than %u deep; does a flow contain itself?",
                     name.to_string(), MAX_SUBROUTINE_NESTING);
        const FlowData *sub = static_cast<const FlowData *>(manager->get_void_ptr(IdString64("flow"), name));
        write_u64(field(n, RESOLVED_DATA), reinterpret_cast<u64>(sub));
        // A node adds its own block and what lies below it: one of 64 bytes holding one of 32 adds
        // 96. The 64-bit sum lets the next test see a total past 4 GiB before it is narrowed to
        // u32.
        total += resolve(sub, manager, nesting + 1) + sub->instance_size;
        if (total > 0xFFFFFFFFull)
            TW_ERROR("Flow subroutines of `%s` need more than 4 GiB", name.to_string());
    }
    return total;
}

} // namespace

const FlowData *subroutine_data(const FlowNode *n) {
    return reinterpret_cast<const FlowData *>(read_u64(field(n, RESOLVED_DATA)));
}

u32 subroutine_offset(const FlowNode *n) {
    u32 offset;
    memcpy(&offset, field(n, OFFSET), 4);
    return offset;
}

u32 resolve_subroutines(const FlowData *data, ResourceManager *manager) {
    return u32(resolve(data, manager, 0));
}

void lay_out_subroutines(const FlowData *data, u8 *&cursor, u8 *base) {
    for (u32 i = 0; i < data->subroutine_count; ++i) {
        const u32 index = subroutine_list(data)[i];
        const FlowNode *n = node(data, index);
        const FlowData *sub = subroutine_data(n);
        u8 *dst = cursor;
        memcpy(dst, image(sub), sub->instance_size);
        // Moving the cursor before recursing puts nested images straight after this one.
        cursor += sub->instance_size;
        const u32 offset = u32(dst - base);
        memcpy(field(n, OFFSET), &offset, 4);
        lay_out_subroutines(sub, cursor, dst);
        FlowParentLink link = parent_link(dst);
        // The registry bit comes from the copied image; the index tells which node of the holder
        // this is.
        link.node = (link.node & PARENT_CHECK_REGISTRY) | (index & PARENT_NODE_MASK);
        link.parent_instance = 0;
        link.parent_environment = 0;
        link.parent_data = reinterpret_cast<u64>(data);
        set_parent_link(dst, link);
    }
}

void init_subroutines(const FlowData *data, u8 *instance, FlowEnvironment *environment) {
    for (u32 i = 0; i < data->subroutine_count; ++i)
        FlowSubroutineNode::setup(node(data, subroutine_list(data)[i]), instance, environment);
}

} // namespace flow

void FlowSubroutineNode::setup(const flow::FlowNode *node, u8 *parent_instance,
                               FlowEnvironment *environment) {
    using namespace flow;
    error_context::push("FlowSubroutineNode", IdString64(read_u64(field(node, NAME))));
    u8 *sub = parent_instance + subroutine_offset(node);
    FlowParentLink link = parent_link(sub);
    link.parent_instance = reinterpret_cast<u64>(parent_instance);
    link.parent_environment = reinterpret_cast<u64>(environment);
    set_parent_link(sub, link);
    // Nested offsets count from this instance, not from the outermost block, so it is passed on as
    // the parent.
    init_subroutines(subroutine_data(node), sub, environment);
    error_context::pop();
}

} // namespace tarrowen
