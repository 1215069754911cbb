/*
 * Implements a tagged value whose scalars sit inline and whose strings, arrays and objects live in
 * records allocated on demand. The setters and make_array and make_object first pass through
 * clear_for, which frees the old payload but keeps the allocator, and then store the new payload
 * and its type. Copies build new records instead of sharing the source's, and assignment prepares
 * its copy aside before swapping it in. Read-only lookups that miss end at one shared nil value.
 */
#include "foundation/config/config_value.h"

#include "foundation/collection/btree_map.h"
#include "foundation/utility/assert.h"

namespace tarrowen {

using Object = ConfigValue::Object;

namespace {

// The public iterator holds its node as a void pointer because its header only forward-declares
// the map; the cast back is valid for nodes that from_map stored.
Object::Iterator to_map(ConfigValue::Iterator it) {
    return {static_cast<Object::Node *>(it.node), it.index};
}
ConfigValue::Iterator from_map(Object::Iterator it) {
    return {it.node, it.index};
}

DynamicString *copy_string(Allocator &a, const DynamicString &source) {
    DynamicString *s = make_new<DynamicString>(a, a);
    s->_array = source._array; // by size: the second string kind may hold zeros
    return s;
}

// Fills a nil `to` with a copy of `from`; new records come from `a`, or from the source's
// allocator when `a` is null.
void copy_into(ConfigValue &to, const ConfigValue &from, Allocator *a) {
    to._flags = from._flags;
    to._number = from._number;
    // For nil and scalars this is the final payload; the other types overwrite it with their
    // record below.
    to._payload.allocator = a;
    switch (from.type()) {
    case ConfigValue::NIL:
    case ConfigValue::BOOL:
    case ConfigValue::INTEGER:
    case ConfigValue::FLOAT:
        return;
    default:
        break;
    }
    // Only strings, arrays and objects get here, so with a null allocator the source's record can
    // still supply its own.
    Allocator &records = a ? *a : *from.allocator();
    switch (from.type()) {
    case ConfigValue::STRING:
    case ConfigValue::BYTE_STRING:
        to._payload.string = copy_string(records, *from._payload.string);
        break;
    case ConfigValue::ARRAY:
        to._payload.array = make_new<Array<ConfigValue>>(records, records);
        *to._payload.array = *from._payload.array;
        break;
    default:
        to._payload.object = Object::create(records, records);
        *to._payload.object = *from._payload.object;
        break;
    }
}

} // namespace

const DynamicString &ConfigValue::Iterator::key() const {
    return to_map(*this)->key;
}

ConfigValue &ConfigValue::Iterator::value() const {
    return to_map(*this)->value;
}

ConfigValue::Iterator &ConfigValue::Iterator::operator++() {
    *this = from_map(++to_map(*this));
    return *this;
}

ConfigValue::ConfigValue(const ConfigValue &other) : _flags(NIL), _number{}, _payload{nullptr} {
    copy_into(*this, other, other.home_allocator());
}

ConfigValue &ConfigValue::operator=(const ConfigValue &other) {
    if (this == &other) return *this;
    // Copy first: the source may lie inside this value's tree.
    ConfigValue copy;
    // The home allocator is read before reset, which would drop a scalar's; after the swap the
    // temporary is nil and frees nothing.
    copy_into(copy, other, home_allocator());
    reset();
    swap(copy);
    return *this;
}

Allocator *ConfigValue::allocator() const {
    switch (type()) {
    case NIL:
        return _payload.allocator;
    case STRING:
    case BYTE_STRING:
        return &_payload.string->allocator();
    case ARRAY:
        return &_payload.array->allocator();
    case OBJECT:
        return _payload.object->allocator;
    default:
        return nullptr;
    }
}

Allocator *ConfigValue::home_allocator() const {
    switch (type()) {
    case BOOL:
    case INTEGER:
    case FLOAT:
        return _payload.allocator;
    default:
        return allocator();
    }
}

void ConfigValue::reset() {
    // Fetched first, since it may have to be read from the record that is about to be freed.
    Allocator *a = allocator();
    switch (type()) {
    case STRING:
    case BYTE_STRING:
        make_delete(*a, _payload.string);
        break;
    case ARRAY:
        make_delete(*a, _payload.array);
        break;
    case OBJECT:
        make_delete(*a, _payload.object);
        break;
    default:
        break;
    }
    // Only the type bits change, so the owner's bits in _flags survive.
    set_type(NIL);
    _number.i = 0;
    _payload.allocator = a;
}

void ConfigValue::swap(ConfigValue &other) {
    ConfigValue t;
    memcpy((void *)&t, (const void *)this, sizeof t);
    memcpy((void *)this, (const void *)&other, sizeof t);
    memcpy((void *)&other, (const void *)&t, sizeof t);
    // t still holds the bytes that other now owns; unless it is made nil, its destructor would
    // free that payload.
    t._flags = NIL;
    t._payload.allocator = nullptr;
}

Allocator *ConfigValue::clear_for(bool needed) {
    Allocator *a = home_allocator();
    // For an integer with allocator A, reset leaves nil with a null allocator, so A is saved above
    // and put back below.
    reset();
    _payload.allocator = a;
    if (needed) TW_ASSERT(a, "The value has no allocator");
    return a;
}

void ConfigValue::set_bool(bool b) {
    clear_for(false);
    // The allocator stays in _payload beside the number, ready for a later set_string.
    set_type(BOOL);
    _number.b = b;
}

void ConfigValue::set_integer(i32 i) {
    clear_for(false);
    set_type(INTEGER);
    _number.i = i;
}

void ConfigValue::set_float(float f) {
    clear_for(false);
    set_type(FLOAT);
    _number.f = f;
}

const char *ConfigValue::set_string(const char *text) {
    Allocator *a = clear_for(true);
    _payload.string = make_new<DynamicString>(*a, *a, text ? text : "");
    set_type(STRING);
    return _payload.string->c_str();
}

const char *ConfigValue::set_string(const char *bytes, u32 length) {
    Allocator *a = clear_for(true);
    DynamicString *s = make_new<DynamicString>(*a, *a);
    // The length is set explicitly because a zero byte inside would end a C string copy early.
    s->set_length(length);
    if (length) memcpy(s->data(), bytes, length);
    _payload.string = s;
    set_type(STRING);
    return s->c_str();
}

const char *ConfigValue::c_str() const {
    return type() == STRING ? _payload.string->c_str() : "";
}

void ConfigValue::make_array() {
    Allocator *a = clear_for(true);
    _payload.array = make_new<Array<ConfigValue>>(*a, *a);
    set_type(ARRAY);
}

u32 ConfigValue::size() const {
    return type() == ARRAY ? _payload.array->size() : 0;
}

ConfigValue &ConfigValue::at(u32 index) {
    if (type() != ARRAY) make_array();
    Array<ConfigValue> &elements = *_payload.array;
    // Index 4 on a 2-element array grows it to 5, so elements 2 to 4 come into being together.
    if (index >= elements.size()) elements.resize(index + 1);
    return elements[index];
}

ConfigValue &ConfigValue::push_back() {
    if (type() != ARRAY) make_array();
    Array<ConfigValue> &elements = *_payload.array;
    elements.resize(elements.size() + 1);
    return elements.back();
}

void ConfigValue::resize(u32 n) {
    if (type() != ARRAY) make_array();
    _payload.array->resize(n);
}

const ConfigValue &ConfigValue::element(u32 index) const {
    if (type() == ARRAY && index < _payload.array->size()) return (*_payload.array)[index];
    return config::empty_value();
}

void ConfigValue::make_object() {
    Allocator *a = clear_for(true);
    _payload.object = Object::create(*a, *a);
    set_type(OBJECT);
}

ConfigValue &ConfigValue::operator[](const char *key) {
    if (type() != OBJECT) make_object();
    return _payload.object->find_or_insert(key)->value;
}

ConfigValue::Iterator ConfigValue::find(const char *key) const {
    // A non-object yields the same null position as end, so callers can compare against end
    // without checking the type.
    return type() == OBJECT ? from_map(_payload.object->find(key)) : end();
}

const ConfigValue &ConfigValue::get(const char *key) const {
    Iterator it = find(key);
    return it == end() ? config::empty_value() : it.value();
}

bool ConfigValue::remove(const char *key) {
    return type() == OBJECT && _payload.object->remove(key);
}

ConfigValue::Iterator ConfigValue::begin() const {
    // Non-objects begin at their end, so a loop over the members runs zero times.
    return type() == OBJECT ? from_map(_payload.object->begin()) : Iterator{nullptr, 0};
}

ConfigValue::Iterator ConfigValue::end() const {
    return type() == OBJECT ? from_map(_payload.object->end()) : Iterator{nullptr, 0};
}

ConfigValue::Iterator ConfigValue::erase(Iterator it) {
    return type() == OBJECT ? from_map(_payload.object->erase(to_map(it))) : end();
}

namespace config {
const ConfigValue &empty_value() {
    // Built on the first call and kept until the program exits, so returned references stay valid
    // until then.
    static const ConfigValue value;
    return value;
}
} // namespace config

} // namespace tarrowen
