#pragma once

#include "foundation/collection/dynamic_string.h"

#include <cstring>
#include <type_traits>

namespace tarrowen {

// The value of a map used as an ordered set.
struct BTreeNoValue {};

// Orders keys by their own less-than; two keys are equal when neither orders before the other.
struct BTreeLess {
    template <typename A, typename B> bool operator()(const A &a, const B &b) const { return a < b; }
};

// Orders text keys by their bytes taken unsigned, as strcmp does. Looks up by DynamicString or by
// zero-terminated text alike.
struct StringLess {
    static const char *text(const DynamicString &s) { return s.c_str(); }
    static const char *text(const char *s) { return s; }
    template <typename A, typename B> bool operator()(const A &a, const B &b) const {
        return strcmp(text(a), text(b)) < 0;
    }
};

namespace btree_detail {
// Containers inside entries are bound to the node's allocator.
template <typename T> T make_default(Allocator &a) {
    if constexpr (std::is_constructible_v<T, Allocator &>)
        return T(a);
    else
        return T{};
}

// Entries move between nodes by byte copy, as Array relocates them: these open and close a slot
// without constructing or destroying what is in it.
template <typename T> T *open_slot(Array<T> &a, u32 index) {
    if (a._size + 1 > a._capacity) a.set_capacity(2 * a._capacity + 10);
    memmove((void *)(a._data + index + 1), (const void *)(a._data + index), sizeof(T) * (a._size - index));
    ++a._size;
    return a._data + index;
}
template <typename T> void close_slot(Array<T> &a, u32 index) {
    memmove((void *)(a._data + index), (const void *)(a._data + index + 1),
            sizeof(T) * (a._size - index - 1));
    --a._size;
}
template <typename T> void relocate(T *to, T *from) {
    memcpy((void *)to, (const void *)from, sizeof(T));
}
} // namespace btree_detail

template <typename K, typename V> struct BTreeEntry {
    explicit BTreeEntry(Allocator &a)
        : key(btree_detail::make_default<K>(a)), value(btree_detail::make_default<V>(a)) {}
    K key;
    [[no_unique_address]] V value;
};

// The engine's ordered map: a B-tree whose nodes split when they reach `max_entries` (20) entries.
// The root node keeps its address for the life of the map. Lookups take any key type that `Less`
// can compare with K; an insertion sets the new key by assigning the looked-up key to it.
// Insertions and erasures make iterators other than the returned one stale.
template <typename K, typename V = BTreeNoValue, typename Less = BTreeLess> class BTreeMap {
public:
    using Entry = BTreeEntry<K, V>;

    struct Node {
        explicit Node(Allocator &a) : parent(nullptr), entries(a), children(a) {}
        bool is_leaf() const { return children._size == 0; }

        Node *parent;
        Array<Entry> entries;   // ascending
        Array<Node *> children; // empty, or one more than the entries
    };

    struct Iterator {
        Entry &operator*() const { return node->entries._data[index]; }
        Entry *operator->() const { return node->entries._data + index; }
        bool operator==(const Iterator &o) const { return node == o.node && index == o.index; }
        bool operator!=(const Iterator &o) const { return !(*this == o); }
        Iterator &operator++() {
            if (!node->is_leaf()) {
                node = node->children._data[index + 1];
                while (!node->is_leaf())
                    node = node->children._data[0];
                index = 0;
            } else {
                ++index;
            }
            normalise();
            return *this;
        }
        // Climbs out of nodes whose entries are used up; at the root this gives the end.
        void normalise() {
            while (index >= node->entries._size && node->parent) {
                index = child_index(node->parent, node);
                node = node->parent;
            }
        }

        Node *node;
        u32 index;
    };

    enum : u32 { DEFAULT_MAX_ENTRIES = 20 };

    explicit BTreeMap(Allocator &nodes)
        : owned_root(make_new<Node>(nodes, nodes)), root(owned_root), max_entries(DEFAULT_MAX_ENTRIES),
          count(0), allocator(&nodes) {}
    ~BTreeMap() {
        clear();
        make_delete(*allocator, owned_root);
    }
    BTreeMap(const BTreeMap &) = delete;
    BTreeMap &operator=(const BTreeMap &other) {
        if (this == &other) return *this;
        clear();
        max_entries = other.max_entries;
        for (Iterator it = other.begin(); it != other.end(); ++it)
            find_or_insert(it->key)->value = it->value;
        return *this;
    }

    // A map record from one allocator whose nodes come from another.
    static BTreeMap *create(Allocator &record, Allocator &nodes) { return make_new<BTreeMap>(record, nodes); }

    u32 size() const { return count; }
    bool empty() const { return count == 0; }
    Iterator begin() const {
        Node *n = root;
        while (!n->is_leaf())
            n = n->children._data[0];
        Iterator it{n, 0};
        it.normalise();
        return it;
    }
    Iterator end() const { return {root, root->entries._size}; }

    template <typename Q> Iterator find(const Q &key) const {
        Node *n = root;
        for (;;) {
            u32 i = lower_index(n, key);
            if (i < n->entries._size && !Less{}(key, n->entries._data[i].key)) return {n, i};
            if (n->is_leaf()) return end();
            n = n->children._data[i];
        }
    }

    // The first entry whose key is not below `key`, or the end.
    template <typename Q> Iterator lower_bound(const Q &key) const {
        Iterator best = end();
        Node *n = root;
        for (;;) {
            u32 i = lower_index(n, key);
            if (i < n->entries._size) {
                if (!Less{}(key, n->entries._data[i].key)) return {n, i};
                best = {n, i};
            }
            if (n->is_leaf()) return best;
            n = n->children._data[i];
        }
    }

    // The key's entry; an absent key is inserted with a default value for the caller to set.
    template <typename Q> Iterator find_or_insert(const Q &key) {
        Node *n = root;
        for (;;) {
            u32 i = lower_index(n, key);
            if (i < n->entries._size && !Less{}(key, n->entries._data[i].key)) return {n, i};
            if (!n->is_leaf()) {
                n = n->children._data[i];
                continue;
            }
            ++count;
            Entry *e = new (btree_detail::open_slot(n->entries, i)) Entry(*allocator);
            e->key = key;
            if (n->entries._size < max_entries) return {n, i};
            split(n);
            return find(key);
        }
    }

    // Erases the entry and returns the one that followed it (or the end).
    Iterator erase(Iterator it) {
        if (it == end()) return it;
        --count;
        Node *n = it.node;
        if (n->is_leaf()) {
            n->entries.erase(n->entries._data + it.index);
            it.normalise();
            return fix_up(n, it);
        }
        // An inner entry takes its successor's place; the successor leaves its leaf.
        Node *leaf = n->children._data[it.index + 1];
        while (!leaf->is_leaf())
            leaf = leaf->children._data[0];
        Entry *slot = n->entries._data + it.index;
        slot->~Entry();
        btree_detail::relocate(slot, leaf->entries._data);
        btree_detail::close_slot(leaf->entries, 0);
        return fix_up(leaf, it);
    }

    // Erases the key's entry; false when there is none.
    template <typename Q> bool remove(const Q &key) {
        Iterator it = find(key);
        if (it == end()) return false;
        erase(it);
        return true;
    }

    // Frees every node below the root and destroys the root's entries.
    void clear() {
        for (u32 i = 0; i < root->children._size; ++i)
            free_subtree(root->children._data[i]);
        root->children.clear();
        root->entries.clear();
        count = 0;
    }

    Node *owned_root;
    Node *root; // where every search starts; always owned_root
    u32 max_entries;
    u32 count;
    Allocator *allocator; // gives the nodes and every array inside them

private:
    static u32 child_index(const Node *parent, const Node *child) {
        u32 i = 0;
        while (parent->children._data[i] != child)
            ++i;
        return i;
    }

    template <typename Q> static u32 lower_index(const Node *n, const Q &key) {
        u32 i = 0;
        while (i < n->entries._size && Less{}(n->entries._data[i].key, key))
            ++i;
        return i;
    }

    u32 min_entries() const { return max_entries / 2 - 1; }

    Node *new_node(Node *parent) {
        Node *n = make_new<Node>(*allocator, *allocator);
        n->parent = parent;
        n->entries.reserve(max_entries);
        n->children.reserve(max_entries + 1);
        return n;
    }

    void free_subtree(Node *n) {
        for (u32 i = 0; i < n->children._size; ++i)
            free_subtree(n->children._data[i]);
        make_delete(*allocator, n);
    }

    // Moves the upper half of a full node into a new right sibling and the middle entry up. A full
    // root hands its contents down to a new node, so that the root object stays the top.
    void split(Node *n) {
        const u32 mid = max_entries / 2;
        Node *s = new_node(n->parent);
        alignas(Entry) unsigned char median[sizeof(Entry)];
        memcpy(median, (const void *)(n->entries._data + mid), sizeof(Entry));
        const u32 moved = n->entries._size - mid - 1;
        memcpy((void *)s->entries._data, (const void *)(n->entries._data + mid + 1), sizeof(Entry) * moved);
        s->entries._size = moved;
        n->entries._size = mid;
        if (!n->is_leaf()) {
            const u32 moved_children = n->children._size - mid - 1;
            memcpy(s->children._data, n->children._data + mid + 1, sizeof(Node *) * moved_children);
            s->children._size = moved_children;
            n->children._size = mid + 1;
            for (u32 i = 0; i < moved_children; ++i)
                s->children._data[i]->parent = s;
        }
        if (n == root) {
            Node *r = new_node(nullptr);
            root->entries.swap(r->entries);
            root->children.swap(r->children);
            r->parent = root;
            s->parent = root;
            for (u32 i = 0; i < r->children._size; ++i)
                r->children._data[i]->parent = r;
            memcpy((void *)btree_detail::open_slot(root->entries, 0), median, sizeof(Entry));
            root->children.push_back(r);
            root->children.push_back(s);
            return;
        }
        Node *p = n->parent;
        const u32 j = child_index(p, n);
        memcpy((void *)btree_detail::open_slot(p->entries, j), median, sizeof(Entry));
        p->children.insert(p->children._data + j + 1, s);
        if (p->entries._size >= max_entries) split(p);
    }

    // After an erase from `leaf`: rebalances it when it ran low and finds the iterator's key again.
    Iterator fix_up(Node *leaf, Iterator it) {
        if (leaf == root || leaf->entries._size >= min_entries()) return it;
        if (it == end()) {
            rebalance(leaf);
            return end();
        }
        K following(it->key);
        rebalance(leaf);
        return find(following);
    }

    void rebalance(Node *n) {
        if (n == root || n->entries._size >= min_entries()) return;
        Node *p = n->parent;
        const u32 j = child_index(p, n);
        Node *right = j + 1 < p->children._size ? p->children._data[j + 1] : nullptr;
        Node *left = j > 0 ? p->children._data[j - 1] : nullptr;
        if (right && right->entries._size > min_entries()) {
            // Borrow from the right: the separator comes down, the right's first entry goes up.
            btree_detail::relocate(btree_detail::open_slot(n->entries, n->entries._size),
                                   p->entries._data + j);
            btree_detail::relocate(p->entries._data + j, right->entries._data);
            btree_detail::close_slot(right->entries, 0);
            if (!n->is_leaf()) {
                Node *c = right->children._data[0];
                c->parent = n;
                n->children.push_back(c);
                btree_detail::close_slot(right->children, 0);
            }
        } else if (left && left->entries._size > min_entries()) {
            btree_detail::relocate(btree_detail::open_slot(n->entries, 0), p->entries._data + j - 1);
            btree_detail::relocate(p->entries._data + j - 1, left->entries._data + left->entries._size - 1);
            --left->entries._size;
            if (!n->is_leaf()) {
                Node *c = left->children._data[left->children._size - 1];
                c->parent = n;
                *btree_detail::open_slot(n->children, 0) = c;
                --left->children._size;
            }
        } else if (!right) {
            if (left) merge(left, j - 1);
        } else {
            merge(n, j);
        }
    }

    // Merges the node at child index j of its parent with its right neighbour.
    void merge(Node *n, u32 j) {
        Node *p = n->parent;
        Node *r = p->children._data[j + 1];
        n->entries.reserve(n->entries._size + 1 + r->entries._size);
        btree_detail::relocate(n->entries._data + n->entries._size, p->entries._data + j);
        memcpy((void *)(n->entries._data + n->entries._size + 1), (const void *)r->entries._data,
               sizeof(Entry) * r->entries._size);
        n->entries._size += 1 + r->entries._size;
        for (u32 i = 0; i < r->children._size; ++i) {
            r->children._data[i]->parent = n;
            n->children.push_back(r->children._data[i]);
        }
        btree_detail::close_slot(p->entries, j);
        btree_detail::close_slot(p->children, j + 1);
        r->entries._size = 0; // moved out: nothing to destroy
        make_delete(*allocator, r);
        rebalance(p);
    }
};

} // namespace tarrowen
