/*
 * Gathers process and allocator memory figures and prints the registered allocators as a tree.
 * write_allocator_report walks the registry under its lock and turns each allocator's list of
 * backing allocators round into a table from backing allocator to users. write_users then descends
 * through that table from the null key, adding up the spare bytes that the closing totals use. The
 * sizes are printed through format_thousands, whose shared static buffer has to be consumed before
 * the next call.
 */
#include "foundation/utility/memory_report.h"

#include "foundation/collection/string_stream.h"
#include "foundation/memory/generic_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/memory/temp_memory_pool.h"
#include "foundation/os/memory_counters.h"

#include <algorithm>
#include <cstdio>

namespace tarrowen {

// The leading group is not zero-padded but the later ones are: 1005 gives "1 005" and 1234567
// gives "1 234 567". From a million up the first group takes all the remaining digits, so
// 1234567890 gives "1234 567 890", which is wider than the 10 columns and is not cut.
const char *format_thousands(u64 n) {
    static char text[30];
    char digits[30];
    unsigned long v = (unsigned long)n;
    if (v < 1000)
        snprintf(digits, sizeof digits, "%lu", v);
    else if (v < 1000000)
        snprintf(digits, sizeof digits, "%lu %03lu", v / 1000, v % 1000);
    else
        snprintf(digits, sizeof digits, "%lu %03lu %03lu", v / 1000000, v / 1000 % 1000, v % 1000);
    snprintf(text, sizeof text, "%10s", digits);
    return text;
}

namespace memory_globals {

MemoryStatus memory_status() {
    MemoryStatus s = {};
    os::PhysicalMemory physical = os::physical_memory();
    os::ProcessMemoryCounters counters = os::process_memory_counters();
    s.total_physical = physical.total;
    s.available_physical = physical.available;
    s.working_set = counters.working_set;
    s.peak_working_set = counters.peak_working_set;
    // Before that, the debug figures keep the zeros of the initialiser.
    if (allocator_list) { // the hierarchy exists
        s.debug_total = debug_allocator().total_size();
        s.debug_used = debug_allocator().used_size();
    }
    return s;
}

void write_size_columns(StringStream &out, u64 used, u64 total) {
    out << format_thousands(total / 1024) << " K ";
    // Equal figures include 0 of 0, so an empty allocator does not reach the division. With 1536
    // of 2048 bytes used the line shows 2 K, 1 K and 75.0 %: the KiB figures round down, while the
    // percentage is taken from the bytes.
    if (used != total) {
        char percent[32];
        snprintf(percent, sizeof percent, "%.1f", double(float(used) / float(total) * 100.0f));
        out << format_thousands(used / 1024);
        out.append_printf(" K %10s %%", percent);
    }
    out << "\n";
}

namespace {

// The registered allocators that draw from one allocator (or from none: key null).
struct Users {
    explicit Users(Allocator &a) : users(a) {}
    Allocator *key = nullptr;
    Array<Allocator *> users;
};

// An allocator that already has its row, with the number of times the walk has met it.
struct Seen {
    Allocator *allocator;
    u32 count;
};

// One printed line: a single allocator, or several of the same name added together.
struct Row {
    const char *name;
    u64 count, total, used;
    Allocator *allocator; // set when the row's allocator has users of its own
};

struct Report {
    explicit Report(Allocator &a) : working(a), users(a), seen(a) {}

    // Lists stay sorted by key so lookups are binary searches.
    template <typename T, typename K> static u32 lower_bound(Array<T> &list, K key, Allocator *T::*field) {
        // Narrows [lo, hi) to the first index whose key is not below `key`. That is list.size()
        // when all keys are smaller, so the lookups test the index before reading the entry.
        u32 lo = 0, hi = list.size();
        while (lo < hi) {
            u32 mid = (lo + hi) / 2;
            if (list[mid].*field < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    Users *find_users(Allocator *key) {
        u32 i = lower_bound(users, key, &Users::key);
        return i < users.size() && users[i].key == key ? &users[i] : nullptr;
    }

    // Finds the entry or inserts an empty one at the position searched, which keeps the list
    // sorted. The reference holds only until the next insertion, which shifts the entries behind
    // it.
    Users &users_of(Allocator *key) {
        u32 i = lower_bound(users, key, &Users::key);
        if (i == users.size() || users[i].key != key) {
            Users fresh(working);
            fresh.key = key;
            users.insert(users.begin() + i, fresh);
        }
        return users[i];
    }

    Seen *find_seen(Allocator *a) {
        u32 i = lower_bound(seen, a, &Seen::allocator);
        return i < seen.size() && seen[i].allocator == a ? &seen[i] : nullptr;
    }

    // Does not look for an existing entry; write_users calls it only after find_seen has returned
    // null.
    void mark_seen(Allocator *a) {
        u32 i = lower_bound(seen, a, &Seen::allocator);
        seen.insert(seen.begin() + i, Seen{a, 1});
    }

    // Prints the users of `parent`, largest first, each followed by its own users one level
    // deeper. All rows of a level are built and marked seen before the first descent, so an
    // allocator that also appears further down gets its figures here and only a bracketed name
    // there.
    void write_users(StringStream &out, Allocator *parent, u32 depth) {
        Users *list = find_users(parent);
        if (!list) return;
        Array<Allocator *> sorted(working);
        sorted = list->users;
        std::sort(sorted.begin(), sorted.end(),
                  [](Allocator *a, Allocator *b) { return a->total_size() > b->total_size(); });

        Array<Row> rows(working);
        for (Allocator *u : sorted) {
            // Met before, under another parent: its sizes are not printed twice and its users are
            // not walked again.
            if (Seen *s = find_seen(u)) {
                out.pad_to_column(4 * depth);
                out << "(" << u->name << ")\n";
                if (s->count == 1) spare += u->used_size() - u->total_size();
                ++s->count;
                continue;
            }
            mark_seen(u);
            Allocator *own = find_users(u) ? u : nullptr;
            Row *row = nullptr;
            // Names are compared as pointers, so equal texts at different addresses stay apart.
            // Three allocators without users that share a name pointer and hold 2048 bytes each
            // become one "* 3" row of 6144. One with users gets a row to itself, because its
            // subtree is printed below that row.
            for (Row &r : rows)
                if (r.name == u->name && r.allocator == own) row = &r;
            if (!row) {
                rows.push_back(Row{u->name, 0, 0, 0, own});
                row = &rows.back();
            }
            row->count += 1;
            row->total += u->total_size();
            row->used += u->used_size();
        }
        std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.total > b.total; });

        for (const Row &row : rows) {
            // Skips the whole subtree too, and leaves the row out of the spare total.
            if (row.total < 1024) continue;
            out.pad_to_column(4 * depth);
            out << row.name;
            if (row.count > 1) out.append_printf(" * %llu", (unsigned long long)row.count);
            out.pad_to_column(60);
            write_size_columns(out, row.used, row.total);
            spare += row.total - row.used;
            if (row.allocator) write_users(out, row.allocator, depth + 1);
        }
    }

    Allocator &working;
    Array<Users> users;
    Array<Seen> seen;
    u64 spare = 0;
};

} // namespace

void write_allocator_report(StringStream &out, Allocator *working) {
    AllocatorList *list = allocator_list;
    if (!list) return;
    TempAllocator2048 temp;
    // Held until the report is written. Destruction runs in reverse: the arrays go first, then the
    // lock, then the temp allocator that may back them.
    ScopedLock lock(list->mutex);
    Report report(working ? *working : temp);

    u64 page_total = 0;
    Array<Allocator *> backing(report.working);
    // An allocator that draws from two others is entered under both.
    for (Allocator *a = list->first; a; a = a->next) {
        backing.clear();
        a->append_backing_allocators(backing);
        for (Allocator *b : backing)
            report.users_of(b).users.push_back(a);
        // Without a backing allocator it is a root of the tree, and only roots count towards the
        // page total.
        if (backing.empty()) {
            report.users_of(nullptr).users.push_back(a);
            page_total += a->total_size();
        }
    }

    out << "\nAllocator Name:";
    out.pad_to_column(61) << "Total size:";
    out.pad_to_column(75) << "Used size:";
    out.pad_to_column(87) << "Percentage:\n\n";
    report.write_users(out, nullptr, 0);

    TempMemoryPool &pool = temp_memory_pool();
    out << "Temp Pool: ";
    out.pad_to_column(60);
    write_size_columns(out, pool.used_bytes(), pool.total_bytes());

    out << "\nTotal Page Allocated: ";
    out.pad_to_column(60) << format_thousands(page_total / 1024) << " K\n";

    // report.spare is complete only after write_users has returned.
    u64 spare = report.spare + pool.total_bytes() - pool.used_bytes();
    out << "Spare memory in all allocators: ";
    out.pad_to_column(60) << format_thousands(spare / 1024) << " K\n\n";

    os::ProcessMemoryCounters counters = os::process_memory_counters();
    const struct {
        const char *label;
        u64 value;
    } lines[] = {
        {"PrivateUsage: ", counters.private_usage},
        {"Peak Working Set Size: ", counters.peak_working_set},
        {"Working Set Size: ", counters.working_set},
        {"Peak Page file Usage: ", counters.peak_pagefile_usage},
    };
    out << "Process Memory:\n";
    // The bound has to match the number of entries in `lines`.
    for (u32 i = 0; i < 4; ++i) {
        out.pad_to_column(8) << lines[i].label;
        out.pad_to_column(60) << format_thousands(lines[i].value / 1024) << " K\n";
    }
}

} // namespace memory_globals
} // namespace tarrowen
