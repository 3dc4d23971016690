// For-in loops without a ListIterator object.
//
// Built-in iteration (zu_iter) calls the library's ListIterator
// class for every loop over a string, list, tuple, bytes or table: the
// class call builds an object with its own metatable and runs the
// constructor, and each step calls the library methods __end and __next.
// When the class is the library's own and unmodified, and no user code
// could run in any of this, a for-in loop takes the same steps on a loop
// cursor instead: the walked list (the list itself, or the list conversion
// of the value), the position and the length taken at the start, exactly
// the three entries the object would hold.
//
// The object is never seen by a program unless user code runs inside the
// methods (a pseudomethod that a program registers later, for numbers say,
// could read the method's `this` by dynamic lookup). So a step re-checks
// that none could run, and otherwise first builds the very object the class
// call would have built at the start, in its current position, and takes
// the step through its methods.
#include "library/loops.h"

#include "dispatch/dispatch.h"
#include "library/guards.h"
#include "memory/gc.h"
#include "memory/locks.h"
#include "operations/internal.h"
#include "memory/value_lock.h"

#include <atomic>
#include <string.h>

namespace {

using zu_fast::binding;

// The methods of the class's methods table, by name, with the bodies the
// library gave them, and the bodies of the class call and of the "__type"
// function every instance gets. Recorded when the library is installed.
constexpr int kMethods = 5;
const char *const kMethodNames[kMethods] = {"constructor", "__str", "__begin", "__next", "__end"};
std::atomic<zu_native_fn> g_method_bodies[kMethods];
std::atomic<zu_native_fn> g_call_body{nullptr};
std::atomic<zu_native_fn> g_type_body{nullptr};

// The tag of loop cursors, which are data values that only translated
// loops hold; their payload points at the cursor record.
constexpr int32_t kCursorTag = INT32_MIN + 0x51;
const char kCursorMagic = 0;

// What the class held when a loop started, for building its object later;
// never changed once made, so loops share one (the class snapshot's).
struct class_copy {
    zu_value_t *name;     // the class name the instance "__type" returns
    zu_value_t *super;    // the class's parent list
    zu_value_t *methods[kMethods];  // in the slot order of the methods table
    const char *method_names[kMethods];
};

struct cursor {
    const char *magic;
    zu_value_t *list;     // the walked list
    uint64_t i, z;        // next position, length at the start
    zu_value_t *object;   // the ListIterator object, once it had to exist
    const class_copy *cls;
};

cursor *cursor_of(zu_value_t *value) {
    if (value->type != ZU_DATA || value->tag != kCursorTag) return nullptr;
    auto *c = reinterpret_cast<cursor *>(static_cast<uintptr_t>(value->data));
    return c != nullptr && c->magic == &kCursorMagic ? c : nullptr;
}

zu_value_t *table_entry(zu_value_t *table, const char *name) {
    zu_locks::lock_value(table);
    auto *entry = static_cast<zu_value_t *>(zu_table_get(table->table, name));
    zu_locks::unlock_value(table);
    return entry;
}

bool plain_table(zu_value_t *value) {
    return value != nullptr && value->type == ZU_TABLE && zu_ops::metatable_of(value) == nullptr;
}

bool is_function(zu_value_t *value, zu_native_fn body) {
    return value != nullptr && value->type == ZU_FUNCTION && value->body == body &&
           value->receiver == nullptr && (value->env == nullptr || value->env->count == 0);
}

int method_index(const char *name) {
    for (int k = 0; k < kMethods; k++)
        if (strcmp(name, kMethodNames[k]) == 0) return k;
    return -1;
}

// The methods table holds exactly the library's five methods; they are
// copied into [c] in slot order.
bool methods_plain(zu_value_t *mt, class_copy *c) {
    if (!plain_table(mt)) return false;
    bool plain = true;
    int seen = 0;
    zu_locks::lock_value(mt);
    zu_table_t *table = mt->table;
    if (table->count != kMethods) plain = false;
    for (uint64_t s = 0; plain && s < table->capacity; s++) {
        zu_table_entry_t *e = &table->entries[s];
        if (e->name == nullptr || e->deleted) continue;
        int k = method_index(e->name);
        auto *value = static_cast<zu_value_t *>(e->value);
        if (k < 0 || seen >= kMethods || !is_function(value, g_method_bodies[k].load())) {
            plain = false;
            break;
        }
        c->methods[seen] = value;
        c->method_names[seen] = e->name;
        seen++;
    }
    zu_locks::unlock_value(mt);
    return plain && seen == kMethods;
}

// The class call's captured class name and parent list: a string, and an
// empty list (so no parent is merged in).
bool call_plain(zu_value_t *call, class_copy *c) {
    if (call == nullptr || call->type != ZU_FUNCTION || call->body != g_call_body.load() ||
        call->receiver != nullptr || call->env == nullptr)
        return false;
    auto *n = static_cast<zu_value_t *>(zu_table_get(call->env, "n"));
    auto *p = static_cast<zu_value_t *>(zu_table_get(call->env, "p"));
    if (n == nullptr || n->type != ZU_STRING || p == nullptr || p->type != ZU_LIST) return false;
    zu_locks::lock_value(p);
    bool empty = p->list->count == 0;
    zu_locks::unlock_value(p);
    c->name = n;
    return empty;
}

// The class value is the library's ListIterator as it was registered: its
// class meta table holds the library's class call, an empty fields table,
// the library's methods table and a parent list.
bool class_plain(zu_state_t *state, class_copy *c) {
    zu_value_t *cls = state->list_iterator_class;
    if (cls == nullptr || g_call_body.load() == nullptr || cls->type != ZU_TABLE) return false;
    zu_value_t *meta = zu_ops::metatable_of(cls);
    if (meta == nullptr) return false;
    zu_value_t *fields = table_entry(meta, "t");
    if (!plain_table(fields)) return false;
    zu_locks::lock_value(fields);
    bool no_fields = fields->table->count == 0;
    zu_locks::unlock_value(fields);
    if (!no_fields) return false;
    c->super = table_entry(meta, "super");
    if (c->super == nullptr || c->super->type != ZU_LIST) return false;
    return call_plain(table_entry(meta, "__call"), c) && methods_plain(table_entry(meta, "mt"), c);
}

// A record of where class_plain found each entry it reads, so that a later
// check can see the class unchanged without a lookup by name: the slot of
// each entry in its table's slot array, with the key and value it held.
// While a table keeps its slot array, a key is found only in its slot, so
// the same key and value there mean the lookup would find the same value.
struct slot_mark {
    zu_table_t *table;
    zu_table_entry_t *entries;
    uint64_t index;
    const char *name;
    void *value;
};

// The entries class_plain reads: the class meta table's t, super, __call
// and mt, the class call's captured n and p, and the five methods; with
// what it copied out of them. Published whole and never changed, in
// the collected heap (through a static pointer), so the tables and slot
// arrays it names stay alive and their addresses are not reused.
constexpr int kMarks = 4 + 2 + kMethods;
struct class_snapshot {
    zu_value_t *cls;
    zu_value_t *meta;
    zu_value_t *fields;
    zu_value_t *call;
    zu_value_t *p;
    zu_value_t *mt;
    slot_mark marks[kMarks];
    class_copy copied;
    int bodies[kMethods];  // the method each copied slot holds, by name order
};

class_snapshot *g_snapshot = nullptr;

// The slot of the live entry [name] of [table], or false.
bool mark_of(zu_table_t *table, const char *name, slot_mark *mark) {
    for (uint64_t s = 0; s < table->capacity; s++) {
        zu_table_entry_t *e = &table->entries[s];
        if (e->name == nullptr || e->deleted || strcmp(e->name, name) != 0) continue;
        *mark = {table, table->entries, s, e->name, e->value};
        return true;
    }
    return false;
}

// Whether the slot still holds the key and value it held.
inline __attribute__((always_inline)) bool mark_holds(const slot_mark *mark) {
    if (mark->table->entries != mark->entries || mark->index >= mark->table->capacity) return false;
    zu_table_entry_t *e = &mark->table->entries[mark->index];
    return e->name == mark->name && e->value == mark->value && !e->deleted;
}

// Records a snapshot of the class that class_plain just found plain and
// copied into [c]; the snapshot, or null when it could not be made.
const class_snapshot *remember_class(zu_state_t *state, const class_copy *c) {
    auto *snap = static_cast<class_snapshot *>(zu_malloc(sizeof(class_snapshot)));
    snap->cls = state->list_iterator_class;
    snap->meta = zu_ops::metatable_of(snap->cls);
    snap->fields = table_entry(snap->meta, "t");
    snap->call = table_entry(snap->meta, "__call");
    snap->p = static_cast<zu_value_t *>(zu_table_get(snap->call->env, "p"));
    snap->mt = table_entry(snap->meta, "mt");
    snap->copied = *c;
    for (int k = 0; k < kMethods; k++) snap->bodies[k] = method_index(c->method_names[k]);
    const char *const meta_keys[4] = {"t", "super", "__call", "mt"};
    bool found = true;
    zu_locks::lock_value(snap->meta);
    for (int k = 0; k < 4; k++) found = found && mark_of(snap->meta->table, meta_keys[k], &snap->marks[k]);
    zu_locks::unlock_value(snap->meta);
    found = found && mark_of(snap->call->env, "n", &snap->marks[4]) && mark_of(snap->call->env, "p", &snap->marks[5]);
    zu_locks::lock_value(snap->mt);
    for (int k = 0; k < kMethods; k++) found = found && mark_of(snap->mt->table, c->method_names[k], &snap->marks[6 + k]);
    zu_locks::unlock_value(snap->mt);
    __atomic_store_n(&g_snapshot, found ? snap : nullptr, __ATOMIC_RELEASE);
    return found ? snap : nullptr;
}

// Takes the lock of [v] (a list or table) while threads share values, as
// zu_locks::lock_value does for a value that still has one; the result
// goes to unlock_payload. This and the other helpers of snapshot_holds are
// inlined: the check runs at every call of a fast path that loops.
inline __attribute__((always_inline)) bool lock_payload(zu_value_t *v) {
    return v->lock != nullptr && zu_locks::lock_if_shared(v->lock);
}

inline __attribute__((always_inline)) void unlock_payload(zu_value_t *v, bool locked) {
    if (locked) zu_locks::unlock_if(v->lock, locked);
}

// Whether the marks from [from] to [to] still hold and [table] has
// [count] entries (any number when negative), under the table's lock.
inline __attribute__((always_inline)) bool marks_hold(zu_value_t *table, const class_snapshot *snap, int from, int to,
                                                      int64_t count) {
    bool locked = lock_payload(table);
    bool holds = count < 0 || table->table->count == static_cast<uint64_t>(count);
    for (int k = from; holds && k < to; k++) holds = mark_holds(&snap->marks[k]);
    unlock_payload(table, locked);
    return holds;
}

// Whether the table [t] has no metatable (plain_table's test), under its
// lock while threads share values.
inline __attribute__((always_inline)) bool without_meta(zu_value_t *t) {
    bool locked = lock_payload(t);
    zu_value_t *meta = t->metatable;
    unlock_payload(t, locked);
    return meta == nullptr || meta->type != ZU_TABLE;
}

// Whether the table [t] has no entries, under its lock.
inline __attribute__((always_inline)) bool table_empty(zu_value_t *t) {
    bool locked = lock_payload(t);
    bool empty = t->table->count == 0;
    unlock_payload(t, locked);
    return empty;
}

// Whether the list [l] has no items, under its lock.
inline __attribute__((always_inline)) bool list_empty(zu_value_t *l) {
    bool locked = lock_payload(l);
    bool empty = l->list->count == 0;
    unlock_payload(l, locked);
    return empty;
}

// class_plain's answer from the snapshot, when every entry it reads is
// still where and what it was: the same tables, the same entries, the
// fields table still empty, the parent list still empty, the methods table
// still holding just the five methods, each still without captured
// variables. The snapshot's copy of what class_plain would copy, or null.
const class_copy *snapshot_holds(zu_state_t *state) {
    const class_snapshot *snap = __atomic_load_n(&g_snapshot, __ATOMIC_ACQUIRE);
    if (snap == nullptr || state->list_iterator_class != snap->cls) return nullptr;
    bool locked = lock_payload(snap->cls);
    bool same_meta = snap->cls->metatable == snap->meta;
    unlock_payload(snap->cls, locked);
    if (!same_meta || !without_meta(snap->fields) || !without_meta(snap->mt)) return nullptr;
    if (snap->meta->table != snap->marks[0].table || snap->mt->table != snap->marks[6].table ||
        snap->call->env != snap->marks[4].table)
        return nullptr;
    if (!marks_hold(snap->meta, snap, 0, 4, -1) || !marks_hold(snap->mt, snap, 6, kMarks, kMethods) ||
        !mark_holds(&snap->marks[4]) || !mark_holds(&snap->marks[5]) || !table_empty(snap->fields) ||
        !list_empty(snap->p))
        return nullptr;
    for (int k = 0; k < kMethods; k++)
        if (!is_function(snap->copied.methods[k], g_method_bodies[snap->bodies[k]].load())) return nullptr;
    return &snap->copied;
}

// class_plain through the snapshot when it still holds, recording a new
// one when the full check finds the class plain: what the class holds, or
// null when it is not plain.
const class_copy *class_plain_cached(zu_state_t *state) {
    if (const class_copy *held = snapshot_holds(state)) return held;
    auto *copy = static_cast<class_copy *>(zu_malloc(sizeof(class_copy)));
    if (!class_plain(state, copy)) return nullptr;
    const class_snapshot *snap = remember_class(state, copy);
    return snap != nullptr ? &snap->copied : copy;
}

// The deepest nesting the class call reaches: the class call, func_call,
// the constructor, and list or len inside it.
constexpr uint64_t kClassDepth = 5;

bool iterable_plain(zu_value_t *value) {
    switch (value->type) {
    case ZU_STRING:
    case ZU_LIST:
    case ZU_TUPLE:
    case ZU_BYTES: return true;
    case ZU_TABLE: return zu_ops::metatable_of(value) == nullptr;
    default: return false;
    }
}

// A step may skip the methods while no user code could run inside them:
// no "__" method of the types they operate on, and no pseudomethod that
// their reads this.l, this.i and this.z (or the class call's
// mt["constructor"]) would find instead of the object's entries.
bool step_plain() {
    return zu_fast::enabled() && zu_fast::types_plain(zu_fast::kCommon) && zu_fast::keys_plain(zu_fast::kIterationKeys);
}

// The object the class call would have made at the start of the loop:
// its own table holds l, i and z; its metatable the instance "__type"
// function, the methods table's entries and the parent list.
zu_value_t *build_object(zu_state_t *state, cursor *c) {
    zu_table_t *env = zu_table_make();
    zu_table_set(env, "n", c->cls->name);
    zu_table_t *meta = zu_table_make();
    zu_table_set(meta, "__type", zu_make_function(state, "<anon>", 1, g_type_body.load(), env));
    for (int k = 0; k < kMethods; k++) zu_table_set(meta, c->cls->method_names[k], c->cls->methods[k]);
    zu_table_set(meta, "super", c->cls->super);
    zu_table_t *own = zu_table_make();
    zu_table_set(own, "l", c->list);
    zu_table_set(own, "i", zu_make_number(state, static_cast<double>(c->i)));
    zu_table_set(own, "z", zu_make_number(state, static_cast<double>(c->z)));
    zu_value_t *object = zu_make_table(state, own);
    object->metatable = zu_make_table(state, meta);
    return object;
}

// An iterator step through the method of that name, as for any iterator.
zu_value_t *call_step(zu_state_t *state, zu_value_t *iter, const char *name, const char *site) {
    zu_value_t *method = zu_get_method(state, iter, name);
    if (method == nullptr) zu_throw_format(state, "iterator has no %s method", name);
    zu_list_t *args = zu_list_make();
    zu_list_push(args, iter);
    return site != nullptr ? zu_call_debug(state, method, args, site) : zu_call(state, method, args);
}

// The iterator a step goes through: the object of a cursor that needed
// one, else null for a cursor step taken here.
zu_value_t *stepping_object(zu_state_t *state, cursor *c) {
    if (c->object == nullptr && !step_plain()) c->object = build_object(state, c);
    return c->object;
}

// The method call's own check of the recursion limit.
void check_depth(zu_state_t *state) {
    if (state->call_stack->count >= state->max_depth)
        zu_throw_format(state, "max. recursion depth limit reached (%zu)",
                        static_cast<size_t>(state->max_depth));
}

}  // namespace

namespace zu_fast {

const binding kIterationGlobals[] = {
    {"list", zu_builtin_list},
    {"len", zu_builtin_len},
    {"set_meta_table", zu_builtin_set_meta_table},
    {"func_call", zu_builtin_func_call},
};
static_assert(sizeof kIterationGlobals / sizeof kIterationGlobals[0] == kIterationGlobalCount, "every class global");

bool iterator_class_plain(zu_state_t *state) { return class_plain_cached(state) != nullptr; }

bool iteration_plain(zu_state_t *state) {
    return keys_plain(kIterationKeys) && class_plain_cached(state) != nullptr &&
           bound(state, kIterationGlobals, kIterationGlobalCount);
}

zu_value_t *make_list_iterator(zu_state_t *state, zu_value_t *value) {
    if (!enabled() || !iterable_plain(value) || !types_plain(kCommon | bit(value->type)) ||
        !keys_plain(kIterationKeys) || !room(state, kClassDepth))
        return nullptr;
    cursor c;
    c.cls = class_plain_cached(state);
    if (c.cls == nullptr || !bound(state, kIterationGlobals, kIterationGlobalCount)) return nullptr;
    c.list = value->type == ZU_LIST ? value : zu_cast(state, ZU_LIST, value);
    zu_locks::lock_value(c.list);
    c.z = c.list->list->count;
    zu_locks::unlock_value(c.list);
    c.i = 0;
    return build_object(state, &c);
}

void record_list_iterator(zu_state_t *state, zu_value_t *cls) {
    zu_value_t *meta = zu_ops::metatable_of(cls);
    zu_value_t *mt = table_entry(meta, "mt");
    for (int k = 0; k < kMethods; k++)
        g_method_bodies[k].store(table_entry(mt, kMethodNames[k])->body);
    g_call_body.store(table_entry(meta, "__call")->body);
    zu_list_t *args = zu_list_make();
    zu_list_push(args, zu_make_list(state, zu_list_make()));
    zu_value_t *sample = zu_call(state, cls, args);
    g_type_body.store(table_entry(zu_ops::metatable_of(sample), "__type")->body);
}

}  // namespace zu_fast

extern "C" {

ZU_API zu_value_t *zu_loop_iter(zu_state_t *state, zu_value_t *value) {
    if (!zu_fast::enabled() || !iterable_plain(value) ||
        !zu_fast::types_plain(zu_fast::kCommon | zu_fast::bit(value->type)) ||
        !zu_fast::keys_plain(zu_fast::kIterationKeys) || !zu_fast::room(state, kClassDepth))
        return zu_iter(state, value);
    const class_copy *cls = class_plain_cached(state);
    if (cls == nullptr || !zu_fast::bound(state, zu_fast::kIterationGlobals, zu_fast::kIterationGlobalCount))
        return zu_iter(state, value);
    auto *c = static_cast<cursor *>(zu_malloc(sizeof(cursor)));
    c->cls = cls;
    c->magic = &kCursorMagic;
    c->list = value->type == ZU_LIST ? value : zu_cast(state, ZU_LIST, value);
    zu_locks::lock_value(c->list);
    c->z = c->list->list->count;
    zu_locks::unlock_value(c->list);
    c->i = 0;
    c->object = nullptr;
    return zu_make_data(state, kCursorTag, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(c)));
}

// __end: true once the position reached the length taken at the start.
ZU_API int zu_loop_end(zu_state_t *state, zu_value_t *iter, const char *site) {
    if (cursor *c = cursor_of(iter)) {
        if (zu_value_t *object = stepping_object(state, c)) iter = object;
        else {
            check_depth(state);
            return c->i >= c->z;
        }
    }
    return _zu_truthy(state, call_step(state, iter, "__end", site));
}

// __next: the element at the position, which moves on first; nil past the
// length. A list that shrank meanwhile fails as its subscript does.
ZU_API zu_value_t *zu_loop_next(zu_state_t *state, zu_value_t *iter, const char *site) {
    if (cursor *c = cursor_of(iter)) {
        if (zu_value_t *object = stepping_object(state, c)) iter = object;
        else {
            check_depth(state);
            if (c->i >= c->z) return state->nil_value;
            uint64_t position = c->i++;
            zu_value_t *list = c->list;
            zu_locks::lock_value(list);
            zu_value_t *item = position < list->list->count
                                   ? static_cast<zu_value_t *>(list->list->items[position])
                                   : nullptr;
            zu_locks::unlock_value(list);
            if (item == nullptr)
                zu_throw_format(state, "list index out of range: %s",
                                zu_ops::repr_of(state, zu_make_number(state, static_cast<double>(position))));
            return item;
        }
    }
    return call_step(state, iter, "__next", site);
}

}  // extern "C"
