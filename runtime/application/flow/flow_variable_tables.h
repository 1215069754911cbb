#pragma once

#include "application/unit/unit_reference.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/collection/hash_map.h"
#include "foundation/utility/math_types.h"

// The tables of scoped Flow variables: one per value kind, in this order, keyed by name id32. The
// application holds one such set for the whole process; every Flow environment holds a set whose
// tables are first keyed by scope (a compiled flow's address, or 0).
namespace tarrowen {
namespace flow {

template <typename V> using NameTable = HashMap<u32, V>;
template <typename V> using ScopeTable = HashMap<u64, NameTable<V>, Fold64Hash>;

template <template <typename> class Table> struct VariableTables {
    explicit VariableTables(Allocator &a)
        : numbers(a), bools(a), vectors(a), quaternions(a), strings(a), units(a), ids(a) {}

    Table<float> numbers;
    Table<u8> bools;
    Table<Vector3> vectors;
    Table<Quaternion> quaternions;
    Table<DynamicString> strings;
    Table<UnitReference> units;
    Table<u64> ids;
};

using ApplicationVariables = VariableTables<NameTable>;
using EnvironmentVariables = VariableTables<ScopeTable>;

} // namespace flow
} // namespace tarrowen
