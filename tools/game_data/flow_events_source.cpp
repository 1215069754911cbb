// The Flow a `flow_events` member makes: { <event> = "<Lua function>" ... }, each an external event
// node calling the boot script's global function of that name.

#include "foundation/utility/id_string.h"
#include "game_data/flow_writer.h"
#include "game_data/game_sources.h"

#include <algorithm>

namespace game_data {

using namespace tarrowen;

namespace {
enum : u32 { EXTERNAL_EVENT_NODE = 7, CALL_NODE = 16 };
} // namespace

u32 add_lua_call_node(FlowWriter &flow, const std::string &function) {
    const u32 name = flow.add_bytes(function + '\0');
    std::vector<u32> call = {0, name};
    call.resize(12, 0); // five typed argument slots, none used
    call.push_back(0);  // an empty out list
    return flow.add_node(CALL_NODE, call);
}

u32 add_flow_events(const SourceFile &f, const ConfigValue &events, FlowWriter &flow, u32 slot) {
    if (events.is_nil()) return slot;
    if (events.type() != ConfigValue::OBJECT)
        f.fail(events, "`flow_events` is " + std::string(type_name(events.type())) +
                           ", expected flow_events = { <event> = \"<Lua function>\" }");
    for (ConfigValue::Iterator it = events.begin(); it != events.end(); ++it) {
        const std::string event = it.key().c_str();
        if (it.value().type() != ConfigValue::STRING)
            f.fail(it.value(), "flow event " + quoted(event) + " is " + type_name(it.value().type()) +
                                   ", expected " + event + " = \"<Lua function>\"");
        const u32 target = add_lua_call_node(flow, it.value().c_str());
        // The event node's slot holds the reference of the unit it fires for.
        const u32 node = flow.add_node(EXTERNAL_EVENT_NODE, {slot, 1, target});
        slot += 8;
        flow.events.push_back({IdString32(event.c_str()).id(), FlowWriter::entry(node)});
    }
    std::sort(flow.events.begin(), flow.events.end());
    return slot;
}

} // namespace game_data
