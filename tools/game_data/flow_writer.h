#pragma once

// Writes compiled Flow blocks for the game data writer, tests and fuzz seeds. Port lists, nested lists and
// any other records a node refers to are added first (their offsets are final at once); nodes, tables and the
// image follow them in build().

#include "application/flow/flow_data.h"
#include "game_data/engine_names.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace game_data {

struct FlowWriter {
    struct Node {
        u32 type = 0;
        u32 nested = 0;
        std::vector<u32> data;
    };
    struct Variable {
        u32 name, offset, type;
    };

    std::vector<u32> blobs; // words after the header
    std::vector<Node> nodes;
    std::vector<std::pair<u32, u32>> events; // {id, entry}, written in this order
    std::vector<Variable> variables;         // written in this order
    std::vector<u32> subroutines;
    std::vector<u32> input_lists[4]; // button, axis, touch, context
    u32 return_list = 0;
    std::vector<u8> image = std::vector<u8>(64, 0);
    u32 header0 = 0;

    static u32 entry(u32 node, u32 port = 0) { return node | port << 16; }

    // Offset of the words once built.
    u32 add_words(std::initializer_list<u32> words) { return add_words(std::vector<u32>(words)); }
    u32 add_words(const std::vector<u32> &words) {
        const u32 offset = u32(sizeof(flow::FlowData) + blobs.size() * 4);
        blobs.insert(blobs.end(), words.begin(), words.end());
        return offset;
    }
    // Bytes (texts, packed records) padded to whole words.
    u32 add_bytes(const std::string &bytes) {
        std::vector<u32> words((bytes.size() + 3) / 4, 0);
        if (!bytes.empty()) memcpy(words.data(), bytes.data(), bytes.size());
        return add_words(words);
    }
    u32 add_list(const std::vector<u32> &entries) {
        std::vector<u32> w{u32(entries.size())};
        w.insert(w.end(), entries.begin(), entries.end());
        return add_words(w);
    }
    // Port lists stored back to back, as node data holds them.
    static void append_lists(std::vector<u32> &out, const std::vector<std::vector<u32>> &lists) {
        for (const auto &l : lists) {
            out.push_back(u32(l.size()));
            out.insert(out.end(), l.begin(), l.end());
        }
    }

    u32 add_node(u32 type, std::vector<u32> data = {}, u32 nested = 0) {
        nodes.push_back({type, nested, std::move(data)});
        return u32(nodes.size() - 1);
    }
    // A type-0 event node: the slot gates it (non-zero: it does nothing), one list per port.
    u32 add_event_node(u32 slot, const std::vector<std::vector<u32>> &ports) {
        std::vector<u32> d{slot};
        append_lists(d, ports);
        return add_node(0, d);
    }
    // A subroutine node naming a "flow" resource, with its binding's input and output records
    // ({variable id, parent offset, byte size} each).
    u32 add_subroutine(u64 name, const std::vector<u32> &inputs = {}, const std::vector<u32> &outputs = {}) {
        const u32 in = inputs.empty() ? 0 : add_words(inputs);
        const u32 out = outputs.empty() ? 0 : add_words(outputs);
        std::vector<u32> d{u32(name), u32(name >> 32), 0, 0, 0, flow::NOT_CONNECTED}; // the enabled flag
        d.insert(d.end(), {0, 0, 0, 0, u32(inputs.size() / 3), in, u32(outputs.size() / 3), out});
        const u32 index = add_node(flow::SUBROUTINE_NODE_TYPE, d);
        subroutines.push_back(index);
        return index;
    }

    template <typename T> void set_image(u32 offset, const T &value) {
        if (image.size() < offset + sizeof value) image.resize(offset + sizeof value);
        memcpy(image.data() + offset, &value, sizeof value);
    }

    std::vector<u8> build() const {
        std::vector<u32> w(sizeof(flow::FlowData) / 4, 0);
        w.insert(w.end(), blobs.begin(), blobs.end());
        auto here = [&] { return u32(w.size() * 4); };
        const u32 table = here();
        w.resize(w.size() + nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            w[table / 4 + i] = here();
            w.push_back(nodes[i].type);
            w.push_back(nodes[i].nested);
            w.insert(w.end(), nodes[i].data.begin(), nodes[i].data.end());
        }
        const u32 event_table = here();
        for (const auto &e : events)
            w.insert(w.end(), {e.first, e.second});
        const u32 variable_table = here();
        for (const Variable &v : variables)
            w.insert(w.end(), {v.name, v.offset, v.type});
        const u32 subroutine_list = here();
        w.insert(w.end(), subroutines.begin(), subroutines.end());
        u32 input_offsets[4];
        for (int k = 0; k < 4; ++k) {
            input_offsets[k] = here();
            w.insert(w.end(), input_lists[k].begin(), input_lists[k].end());
        }
        const u32 image_offset = here();
        std::vector<u8> out(w.size() * 4 + image.size());
        flow::FlowData header = {};
        header.reserved0 = header0;
        header.node_table = table;
        header.external_event_count = u32(events.size());
        header.external_events = event_table;
        header.variable_count = u32(variables.size());
        header.variables = variable_table;
        header.return_list = return_list;
        header.subroutine_count = u32(subroutines.size());
        header.subroutines = subroutine_list;
        header.button_node_count = u32(input_lists[0].size());
        header.axis_node_count = u32(input_lists[1].size());
        header.touch_node_count = u32(input_lists[2].size());
        header.context_node_count = u32(input_lists[3].size());
        header.button_nodes = input_offsets[0];
        header.axis_nodes = input_offsets[1];
        header.touch_nodes = input_offsets[2];
        header.context_nodes = input_offsets[3];
        header.image = image_offset;
        header.instance_size = u32(image.size());
        memcpy(w.data(), &header, sizeof header);
        memcpy(out.data(), w.data(), w.size() * 4);
        if (!image.empty()) memcpy(out.data() + w.size() * 4, image.data(), image.size());
        return out;
    }
};

} // namespace game_data
