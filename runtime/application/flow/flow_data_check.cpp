/*
 * Walks a compiled flow block in place and returns the first fault as text, or null when it finds
 * none. The header's tables are checked first, which also fills a work queue with the entries they
 * name; entries are then popped until the queue is empty. An entry packs a node index in its low
 * 16 bits and an in-port above them. reached() resolves it, has typed() check the node's data and
 * queues the entries of its port lists. The subroutine list has to be read before the first entry
 * is popped, because typed() consults it.
 */
#include "application/flow/flow_data_check.h"

#include "application/flow/flow_data.h"
#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_node_shapes.h"
#include "application/flow/flow_nodes.h"
#include "application/flow/flow_record_nodes_check.h"
#include "foundation/collection/array.h"
#include "foundation/io/input_archive.h"
#include "foundation/memory/allocator.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/id_string.h"

#include <cstring>

namespace tarrowen {
namespace flow {

namespace {

// A port entry keeps its node index in the low 16 bits, so a walk can never need more marks than
// this.
enum : u32 { NODE_INDEX_COUNT = 65536 };

// The bytes of the slot a kind keeps at its first data word.
consteval u32 first_slot_bytes(const NodeKind &kind) {
    // Each slots entry pairs a data word with a byte size, and a size of zero means the entry is
    // unused. The kind must have its first slot at data word 0, since that is the word the check
    // reads for an event node.
    const NodeShape shape = shape_of(kind);
    if (shape.slots[0][0] != 0 || !shape.slots[0][1]) layout::no_shape();
    return shape.slots[0][1];
}

// The instance bytes at the node's first data word that the event and data setters touch.
u32 event_slot_bytes(u32 type) {
    switch (type) {
    case kinds::EXTERNAL_EVENT.type:
        return first_slot_bytes(kinds::EXTERNAL_EVENT);
    case kinds::UNIT_EVENT.type:
        return first_slot_bytes(kinds::UNIT_EVENT);
    case kinds::UNIT_FLOW.type:
        return first_slot_bytes(kinds::UNIT_FLOW);
    case 238:
    case 280:
        return 4; // a unit reference, as Unit Event's
    case kinds::ACTOR_PAIR_EVENT.type:
        return first_slot_bytes(kinds::ACTOR_PAIR_EVENT);
    case kinds::MOVER_PAIR_EVENT.type:
        return first_slot_bytes(kinds::MOVER_PAIR_EVENT);
    case kinds::PHYSICS_VOLUME.type:
        return first_slot_bytes(kinds::PHYSICS_VOLUME);
    case kinds::ACTOR_CONTACT_EVENT.type:
        return first_slot_bytes(kinds::ACTOR_CONTACT_EVENT);
    case kinds::MOVER_CONTACT_EVENT.type:
        return first_slot_bytes(kinds::MOVER_CONTACT_EVENT);
    // Zero tells reached() that there is no event slot to check.
    default:
        return 0;
    }
}

class Checker {
    static bool image_link_is_clear(const u8 *image) {
        u64 words[3];
        // The image is only known to be 4-byte aligned, so its first 24 bytes are copied out
        // rather than read through a u64 pointer.
        memcpy(words, image, sizeof words);
        return !words[0] && !words[1] && !words[2];
    }

public:
    Checker(const u8 *base, u64 size, const u32 *physics_entries, u32 physics_entry_count, Allocator &a)
        : _base(base), _size(size), _physics(physics_entries), _physics_count(physics_entry_count), _ports(a),
          _listed(a), _work(a) {}

    // The size and alignment tests come first because everything after them reads the header
    // through a FlowData pointer.
    const char *run() {
        if (!_base || _size < sizeof(FlowData)) return "is shorter than its header";
        if (reinterpret_cast<uintptr_t>(_base) % 4) return "is not 4-byte aligned";
        _data = reinterpret_cast<const FlowData *>(_base);
        const FlowData &h = *_data;
        if (!fits(h.image, h.instance_size)) return "has its image outside the data";
        if (h.instance_size < PARENT_LINK_SIZE) return "has an instance smaller than its parent link";
        if (!image_link_is_clear(image(reinterpret_cast<const FlowData *>(_base))))
            return "has a parent link set in its image";
        // At least one table slot has to fit, which also keeps the subtraction below from
        // wrapping. With a size of 1000 and the table at 960, ten indices get a mark.
        if (!fits(h.node_table, 4)) return "has its node table outside the data";
        // Only an index whose table slot lies in the data is ever marked, so the marks cost no
        // more than the table's bytes (a small block must not take 256 KiB).
        const u64 slots = (_size - h.node_table) / 4;
        _ports.resize(u32(slots < NODE_INDEX_COUNT ? slots : u64(NODE_INDEX_COUNT)));
        for (u32 &p : _ports)
            p = 0;
        _listed.resize(_ports.size());
        for (u8 &l : _listed)
            l = 0;
        if (const char *f = events()) return f;
        if (const char *f = physics_events()) return f;
        if (const char *f = variables()) return f;
        // An offset of 0 stands for no return list.
        if (h.return_list && !list(h.return_list)) return "has a port list outside the data";
        const u32 counts[] = {h.button_node_count, h.axis_node_count, h.touch_node_count,
                              h.context_node_count};
        const u32 lists[] = {h.button_nodes, h.axis_nodes, h.touch_nodes, h.context_nodes};
        // All four extents are proved before the loops below index the lists.
        for (u32 k = 0; k < 4; ++k)
            if (!node_indices(lists[k], counts[k])) return "has an input node list outside the data";
        // The world's registry reads the listed nodes by the list they are in, whatever their type.
        for (u32 i = 0; i < h.button_node_count; ++i)
            if (const char *f = input_node(at<u32>(_data, h.button_nodes)[i] & 0xFFFF, BUTTON_SHAPE))
                return f;
        for (u32 i = 0; i < h.axis_node_count; ++i)
            if (const char *f = input_node(at<u32>(_data, h.axis_nodes)[i] & 0xFFFF, AXIS_SHAPE)) return f;
        for (u32 i = 0; i < h.touch_node_count; ++i)
            if (const char *f = input_node(at<u32>(_data, h.touch_nodes)[i] & 0xFFFF, TOUCH_SHAPE)) return f;
        if (!node_indices(h.subroutines, h.subroutine_count))
            return "has its subroutine list outside the data";
        for (u32 i = 0; i < h.subroutine_count; ++i) {
            // This has to pass first: it bounds the unmasked index that the next line uses to
            // write into _listed.
            if (const char *f = subroutine(subroutine_list(_data)[i])) return f;
            _listed[subroutine_list(_data)[i]] = 1;
        }
        // Nodes are walked only from here on, when _listed is complete. Before this point the
        // checks merely queue entries.
        while (!_work.empty()) {
            const u32 entry = _work.back();
            _work.pop_back();
            if (const char *f = reached(entry)) return f;
        }
        return nullptr;
    }

private:
    // The offset is tested before it is subtracted, so nothing wraps: with a size of 100, offset
    // 96 and 8 bytes fail because only 4 are left. Counts are widened to 64 bits before they are
    // multiplied, or a huge one could wrap to a small byte size and pass.
    bool fits(u64 offset, u64 bytes) const {
        return offset % 4 == 0 && offset <= _size && bytes <= _size - offset;
    }

    // A port list inside the data; its entries are queued.
    bool list(u64 offset) {
        // The count word must lie in the data before it is read, and then the entries it
        // announces. An empty list passes and queues nothing.
        if (!fits(offset, 4)) return false;
        const u32 count = *reinterpret_cast<const u32 *>(_base + offset);
        if (!fits(offset + 4, u64(count) * 4)) return false;
        const u32 *entries = reinterpret_cast<const u32 *>(_base + offset + 4);
        for (u32 i = 0; i < count; ++i)
            _work.push_back(entries[i]);
        return true;
    }

    // The upper 16 bits are cleared, so each index is queued as in-port 0 of its node. With a
    // count of 0 the offset is not looked at.
    bool node_indices(u32 offset, u32 count) {
        if (count == 0) return true;
        if (!fits(offset, u64(count) * 4)) return false;
        for (u32 i = 0; i < count; ++i)
            _work.push_back(reinterpret_cast<const u32 *>(_base + offset)[i] & 0xFFFF);
        return true;
    }

    // The node record of an index, or null when its table slot or record lies outside.
    const FlowNode *record(u32 index) const {
        // For an index below 65536, a slot that fits also lies within _ports, so a non-null result
        // means the index has its marks.
        const u64 slot = u64(_data->node_table) + 4ull * index;
        if (!fits(slot, 4)) return nullptr;
        const u32 offset = *reinterpret_cast<const u32 *>(_base + slot);
        return fits(offset, sizeof(FlowNode)) ? reinterpret_cast<const FlowNode *>(_base + offset) : nullptr;
    }

    // Node data starts 8 bytes into the record. The result is relative to the block, as fits() and
    // list() expect.
    u64 data_offset(const FlowNode *n) const { return u64(reinterpret_cast<const u8 *>(n) - _base) + 8; }

    // Walks a node's lists up to the entry's in-port, going on from where an earlier visit
    // stopped. Entry 0x00020005 is node 5, in-port 2: if the node picks its lists by port and has
    // at least three, three are asked for. If one was walked before, it is stepped over and lists
    // 1 and 2 are queued.
    const char *reached(u32 entry) {
        const u32 index = entry & 0xFFFF;
        const FlowNode *n = record(index);
        if (!n) return "names a node outside the data";
        const flow_nodes::EventLists lists = flow_nodes::event_lists(n->type);
        u32 ports = lists.known && lists.by_port ? (entry >> 16) + 1 : 1;
        if (ports > lists.count) ports = lists.count; // in-ports past the lists fire none of them
        // A node already walked this far adds nothing. Without this return a cycle in the graph
        // would keep the queue filled forever; with it the count per node only rises, up to
        // lists.count, so the walk ends.
        if (_ports[index] >= ports) return nullptr;
        const bool first_visit = _ports[index] == 0;
        const u32 from = _ports[index];
        _ports[index] = ports;
        const u64 data = data_offset(n);
        // The nested list and the typed data do not depend on the in-port, so one check on the
        // first visit is enough.
        if (first_visit) {
            if (n->nested && !list(n->nested)) return "has a nested port list outside the data";
            if (const u32 bytes = event_slot_bytes(n->type)) {
                if (!fits(data, 4)) return "has an event node outside the data";
                // An event node needs a real slot: the not-connected value that slot() accepts
                // gets no exemption here.
                const u64 slot = *reinterpret_cast<const u32 *>(_base + data);
                if (slot < PARENT_LINK_SIZE || slot + bytes > _data->instance_size)
                    return "has an event slot outside its instance";
            }
            if (const char *f = typed(n, index, data)) return f;
        }
        if (!lists.known) return nullptr;
        // Walk the lists up to the port, queueing only those not walked before.
        u64 at = data + lists.first;
        for (u32 k = 0; k < ports; ++k) {
            if (!fits(at, 4)) return "has an event port list outside the data";
            // Lists vary in length, so even one walked before has its count read to find where the
            // next begins.
            const u32 count = *reinterpret_cast<const u32 *>(_base + at);
            if (k >= from && !list(at)) return "has an event port list outside the data";
            at += 4 + 4ull * count;
        }
        return nullptr;
    }

    const char *events() {
        const FlowData &h = *_data;
        if (!fits(h.external_events, u64(h.external_event_count) * sizeof(FlowExternalEvent)))
            return "has its event table outside the data";
        const FlowExternalEvent *e = external_events(_data);
        for (u32 i = 0; i < h.external_event_count; ++i) {
            // Equal ids pass; only a drop from one row to the next fails.
            if (i && e[i].id < e[i - 1].id) return "has an unsorted event table";
            _work.push_back(e[i].entry);
        }
        return nullptr;
    }

    // Physics events hand their records to the node of the entry, which must be one that takes them.
    const char *physics_events() {
        for (u32 i = 0; i < _physics_count; ++i) {
            if (_physics[i] == NOT_CONNECTED) continue;
            const FlowNode *n = record(_physics[i] & 0xFFFF);
            if (!n) return "names a node outside the data";
            // Types 12 to 15 are the actor and mover pair and contact events, and 35 is Physics
            // Volume.
            if (n->type != 35 && (n->type < 12 || n->type > 15))
                return "sends physics events to a node that does not take them";
            _work.push_back(_physics[i]);
        }
        return nullptr;
    }

    const char *variables() {
        const FlowData &h = *_data;
        if (!fits(h.variables, u64(h.variable_count) * sizeof(FlowVariable)))
            return "has its variable table outside the data";
        const FlowVariable *v = at<FlowVariable>(_data, h.variables);
        for (u32 i = 0; i < h.variable_count; ++i) {
            if (i && v[i].name < v[i - 1].name) return "has an unsorted variable table";
            bool known;
            // The size is used only after known has been tested. The sum below is taken in 64
            // bits, so an offset near the 32-bit limit cannot wrap to a small value and pass.
            const u32 bytes = size_of_known_type(v[i].type, known);
            if (!known) return "has a variable of an unknown value type";
            if (u64(v[i].offset) + bytes > h.instance_size) return "has a variable outside its instance";
        }
        return nullptr;
    }

    // A record is three words: a variable id, an instance offset and a byte size. The last two go
    // to slot(), so a record that is not connected passes.
    bool binding_records(u32 offset, u32 count) {
        if (count == 0) return true;
        if (!fits(offset, u64(count) * 12)) return false;
        const u32 *r = reinterpret_cast<const u32 *>(_base + offset);
        for (u32 i = 0; i < count; ++i, r += 3)
            if (!slot(r[1], r[2])) return false;
        return true;
    }

    // An instance slot of `bytes` that a node reads or writes: not connected, or inside the
    // instance and clear of the parent link.
    bool slot(u32 offset, u64 bytes) const {
        // The not-connected value is tested first, since it would fail the range test.
        return offset == NOT_CONNECTED ||
               (offset >= PARENT_LINK_SIZE && offset + bytes <= _data->instance_size);
    }

    // `count` port lists back to back from `at`, each queued.
    bool lists_from(u64 at, u64 count) {
        // A list must be accepted before its count is used to reach the next one. A list of 2
        // entries at offset 40 takes 12 bytes, so the next starts at 52.
        for (u64 k = 0; k < count; ++k) {
            if (!list(at)) return false;
            at += 4 + 4ull * *reinterpret_cast<const u32 *>(_base + at);
        }
        return true;
    }

    // A binding at `at` (eight words): its tables inside the data, its records on instance slots and
    // at least `min_lists` out lists; the lists follow at `lists`.
    const char *binding(u64 at, u32 min_lists, u64 lists) {
        // The block's own list_count decides how many lists are followed; min_lists only sets a
        // floor. Lists that typed() has queued already may be queued again, which costs no more
        // than an early return in reached().
        if (!fits(at, sizeof(SubFlowBinding))) return "has a node outside the data";
        const SubFlowBinding *b = reinterpret_cast<const SubFlowBinding *>(_base + at);
        if (b->list_count < min_lists) return "has a spawn node with fewer than two out lists";
        if (!fits(b->events, 4ull * b->event_count) || !fits(b->port_map, 4ull * b->list_count) ||
            !binding_records(b->inputs, b->input_count) || !binding_records(b->outputs, b->output_count))
            return "has bindings outside the data or its instance";
        return lists_from(lists, b->list_count) ? nullptr : "has an out list outside the data";
    }

    // What the input registry reads of a listed node: its slots (device name, index, name, value;
    // for touch the panel and contact) and its port lists.
    static constexpr NodeShape BUTTON_SHAPE = shape_of(kinds::BUTTON_INPUT_EVENT);
    static constexpr NodeShape AXIS_SHAPE = shape_of(kinds::AXIS_INPUT_EVENT);
    static constexpr NodeShape TOUCH_SHAPE = shape_of(kinds::TOUCH_INPUT_EVENT);

    // The shape comes from the list that names the node, not from its type. Its fixed words must
    // fit before slot offsets are read from them, and the port lists start right after those
    // words.
    const char *input_node(u32 index, const NodeShape &shape) {
        const FlowNode *n = record(index);
        if (!n) return "names a node outside the data";
        const u64 data = data_offset(n);
        if (!fits(data, 4ull * shape.words)) return "has a node outside the data";
        const u32 *d = reinterpret_cast<const u32 *>(_base + data);
        for (const auto &s : shape.slots)
            if (s[1] && !slot(d[s[0]], s[1])) return "has a node slot outside its instance";
        return lists_from(data + 4ull * shape.words, shape.list_count) ? nullptr
                                                                       : "has an out list outside the data";
    }

    // The node data of the typed nodes: their slots, constants and out lists.
    const char *typed(const FlowNode *n, u32 index, u64 data) {
        static const char *OUTSIDE = "has a node outside the data";
        static const char *SLOT = "has a node slot outside its instance";
        static const char *LISTS = "has an out list outside the data";
        NodeShape shape;
        switch (n->type) {
        case kinds::COMPARE_VALUES.type: {
            // Its slots take the sizes of the value types its constants name.
            constexpr auto &K = kinds::COMPARE_VALUES;
            // The type codes sit in the node data, so the words must fit before the shape can be
            // built. They run type, a, type, b, which puts the two out lists at word 4.
            if (!fits(data, 4ull * lists_at(K))) return OUTSIDE;
            const u32 *d = reinterpret_cast<const u32 *>(_base + data);
            bool known_a, known_b;
            const u32 a = size_of_known_type(d[word(K, "type")], known_a);
            const u32 b = size_of_known_type(d[word(K, "type", 1)], known_b);
            if (!known_a || !known_b) return "compares a value of an unknown value type";
            shape = {lists_at(K), {{word(K, "a"), a}, {word(K, "b"), b}}, list_count(K)};
            break;
        }
        case kinds::SPAWN_UNIT.type:
            shape = shape_of(kinds::SPAWN_UNIT);
            break;
        case kinds::SPAWN_UNIT_AT.type:
            shape = shape_of(kinds::SPAWN_UNIT_AT);
            break;
        case kinds::UNIT_FLOW.type:
            shape = shape_of(kinds::UNIT_FLOW);
            break;
        case kinds::SUBROUTINE.type:
            // Only listed subroutines get their flow resolved.
            if (!_listed[index]) return "has a subroutine node missing from its subroutine list";
            shape = shape_of(kinds::SUBROUTINE);
            break;
        default: {
            bool handled;
            u64 lists, list_count;
            const BlockBounds bounds = {_base, _size, _data->instance_size};
            if (const char *f = check_record_node(bounds, n->type, data, handled, lists, list_count))
                return f;
            // A handled node has had its data checked already, so only the out lists that were
            // located for it remain to be queued.
            if (handled) return lists_from(lists, list_count) ? nullptr : LISTS;
            if (!node_shape(n->type, shape)) return nullptr;
            break;
        }
        }
        if (!fits(data, 4ull * shape.words)) return OUTSIDE;
        const u32 *d = reinterpret_cast<const u32 *>(_base + data);
        for (const auto &s : shape.slots)
            if (s[1] && !slot(d[s[0]], s[1])) return SLOT;
        if (!lists_from(data + 4ull * shape.words, shape.list_count)) return LISTS;
        // These four kinds carry a SubFlowBinding after their own words. In Spawn Unit the pose
        // takes words 1 to 16 and the unit slot word 17, so the binding starts at word 18, byte
        // 72, and the out lists at word 26, byte 104.
        switch (n->type) {
        case kinds::SPAWN_UNIT.type:
            return binding(data + 4ull * word(kinds::SPAWN_UNIT, "&"), 2,
                           data + 4ull * lists_at(kinds::SPAWN_UNIT));
        case kinds::SPAWN_UNIT_AT.type:
            return binding(data + 4ull * word(kinds::SPAWN_UNIT_AT, "&"), 2,
                           data + 4ull * lists_at(kinds::SPAWN_UNIT_AT));
        case kinds::UNIT_FLOW.type:
            return binding(data + 4ull * word(kinds::UNIT_FLOW, "&"), 0,
                           data + 4ull * lists_at(kinds::UNIT_FLOW));
        case kinds::SUBROUTINE.type:
            return binding(data + 4ull * word(kinds::SUBROUTINE, "&"), 0,
                           data + 4ull * lists_at(kinds::SUBROUTINE));
        default:
            return nullptr;
        }
    }

    // Bounding the raw index by _ports rejects 65541 instead of reading it as node 5. The node is
    // queued by run() as well, so its slots and lists are checked when it is reached.
    const char *subroutine(u32 index) {
        // The list holds plain node indices, read without masking.
        const FlowNode *n = index < _ports.size() ? record(index) : nullptr;
        if (!n || n->type != SUBROUTINE_NODE_TYPE) return "lists a subroutine that is not a subroutine node";
        const u64 data = data_offset(n);
        const u64 at = 4ull * word(kinds::SUBROUTINE, "&");
        // The binding starts at word 6, so the node data must hold 24 + 32 = 56 bytes before its
        // counts are read.
        if (!fits(data, at + sizeof(SubFlowBinding))) return "has a subroutine node outside the data";
        const SubFlowBinding *b = reinterpret_cast<const SubFlowBinding *>(_base + data + at);
        if (!binding_records(b->inputs, b->input_count) || !binding_records(b->outputs, b->output_count))
            return "has subroutine bindings outside the data or its instance";
        return nullptr;
    }

    // Borrowed from the caller for the length of the check, as is _physics.
    const u8 *_base;
    u64 _size;
    const u32 *_physics;
    u32 _physics_count;
    const FlowData *_data = nullptr;
    Array<u32> _ports; // per node: how many of its output lists were walked (0: node not reached)
    Array<u8> _listed; // per node: named by the subroutine list
    // Entries still to be walked, taken from the back; the same entry may be queued more than
    // once.
    Array<u32> _work;
};

} // namespace

const char *check_flow_data(const void *block, u64 size, Allocator &scratch, const u32 *physics_entries,
                            u32 physics_entry_count) {
    // The Checker is gone when the caller reads the result, so a fault text must not point into
    // it.
    return Checker(static_cast<const u8 *>(block), size, physics_entries, physics_entry_count, scratch).run();
}

void verify_flow_data(const void *block, u64 size, IdString64 name, Allocator &scratch,
                      const u32 *physics_entries, u32 physics_entry_count) {
    if (const char *fault = check_flow_data(block, size, scratch, physics_entries, physics_entry_count))
        TW_ERROR("Corrupt resource: the compiled `flow` data of `%s` %s", name.to_string(), fault);
}

void *load(void *, const IdString64 *name, InputArchive &archive, Allocator &allocator, void *) {
    const u64 size = archive.remaining();
    const IdString64 id = name ? *name : IdString64();
    // The read below takes a 32-bit length, so a larger size would be cut short.
    if (size > ~u32(0))
        TW_ERROR("Corrupt resource: the compiled `flow` data of `%s` is too large", id.to_string());
    // An empty archive still gets one byte, and the check then refuses it as shorter than its
    // header.
    void *data = allocator.allocate(size ? size : 1, 16).pointer;
    archive.read(data, u32(size));
    if (const char *fault = check_flow_data(data, size, allocator)) {
        // A fault is fatal, so the block is released before the error is raised. Otherwise it
        // passes to the caller.
        allocator.deallocate(data);
        TW_ERROR("Corrupt resource: the compiled `flow` data of `%s` %s", id.to_string(), fault);
    }
    return data;
}

} // namespace flow
} // namespace tarrowen
