// Lists: list_copy, list_push, list_insert, list_delete, list_pop, "list.push", "list.pop".
#include "memory/gc.h"

#include "builtins/args.h"
#include "library/ordered_index.h"

using namespace zu_builtins;

extern "C" {

// A shallow copy taken under the source's lock, wrapped in a new list
// value with a lock of its own.
ZU_API zu_value_t *zu_builtin_list_copy(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *list = expect(state, arg(state, argc, args, 0), ZU_LIST, FIRST);
    lock_value(list);
    zu_list_t *copy = zu_list_copy(list->list);
    unlock_value(list);
    return zu_make_list(state, copy);
}

// Appends under the list's lock; returns the list itself.
ZU_API zu_value_t *zu_builtin_list_push(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *list = expect(state, arg(state, argc, args, 0), ZU_LIST, FIRST);
    zu_value_t *item = arg(state, argc, args, 1);
    lock_value(list);
    zu_fast_list_written(list);
    zu_list_push(list->list, item);
    unlock_value(list);
    return list;
}

// The pointer-list insertion decides validity (-1 appends, other negative
// indices count from the end, the count itself appends); a refused
// position leaves the list unchanged and is reported after the unlock.
ZU_API zu_value_t *zu_builtin_list_insert(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *list = expect(state, arg(state, argc, args, 0), ZU_LIST, FIRST);
    zu_value_t *index = expect(state, arg(state, argc, args, 1), ZU_NUMBER, SECOND);
    zu_value_t *item = arg(state, argc, args, 2);
    int64_t position = to_int64(index->number);
    lock_value(list);
    zu_fast_list_written(list);
    int inserted = zu_list_insert(list->list, position, item);
    unlock_value(list);
    if (!inserted) zu_throw_format(state, "list index out of range: %s", repr_of(state, index));
    return list;
}

// Deletion is the value operation (a __del method, else the element at the
// index); the result is the list whatever that operation returns.
ZU_API zu_value_t *zu_builtin_list_delete(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return delete_checked(state, argc, args, ZU_LIST, ZU_NUMBER);
}

// Removes and returns the last element; an empty list is an error, reported
// after the unlock.
ZU_API zu_value_t *zu_builtin_list_pop(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *list = expect(state, arg(state, argc, args, 0), ZU_LIST, FIRST);
    lock_value(list);
    zu_fast_list_written(list);
    auto *item = static_cast<zu_value_t *>(zu_list_pop(list->list));
    unlock_value(list);
    if (item == nullptr) zu_throw_format(state, "pop from empty list");
    return item;
}

// The receiver is the built-in's first argument; count and list pass
// unchanged, so the built-in's messages apply as they are.
ZU_API zu_value_t *zu_pseudomethod_list_push(zu_state_t *state, uint64_t argc,
                                             zu_list_t *args) {
    return zu_builtin_list_push(state, argc, args);
}

// The pop method: list_pop with the receiver as the list.
ZU_API zu_value_t *zu_pseudomethod_list_pop(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return zu_builtin_list_pop(state, argc, args);
}

}
