// The fast-path bodies of the library functions. Each is installed as the
// body of the library function of its name and runs the body written in
// the language whenever its guards do not hold (see guards.h).
#pragma once

#include "library/native.h"

// The fast body, and the slot keeping the body it stands in for.
#define ZU_FAST_PATH(name) zu_value_t *zu_fast_##name(zu_state_t *state, uint64_t argc, zu_list_t *args)
#define ZU_FAST_DECLARE(name) \
    extern zu_fast::original zu_original_##name; \
    extern "C" ZU_FAST_PATH(name)

// strings.cpp
ZU_FAST_DECLARE(str_split);
ZU_FAST_DECLARE(str_replace);
ZU_FAST_DECLARE(str_index);
ZU_FAST_DECLARE(str_lstrip);
ZU_FAST_DECLARE(str_rstrip);
ZU_FAST_DECLARE(str_strip);
ZU_FAST_DECLARE(str_startswith);
ZU_FAST_DECLARE(str_endswith);
ZU_FAST_DECLARE(str_toupper);
ZU_FAST_DECLARE(str_tolower);
// sequences.cpp
ZU_FAST_DECLARE(list_join);
ZU_FAST_DECLARE(slice);
ZU_FAST_DECLARE(reverse);
ZU_FAST_DECLARE(range);
// sorting.cpp
ZU_FAST_DECLARE(list_sort);
ZU_FAST_DECLARE(list_sorted);
// higher_order.cpp
ZU_FAST_DECLARE(sum);
ZU_FAST_DECLARE(product);
ZU_FAST_DECLARE(all);
ZU_FAST_DECLARE(any);
ZU_FAST_DECLARE(table_keys);
ZU_FAST_DECLARE(table_values);
ZU_FAST_DECLARE(zip);
ZU_FAST_DECLARE(enumerate);
// lists.cpp
ZU_FAST_DECLARE(list_remove);
// formatting.cpp
ZU_FAST_DECLARE(format);
ZU_FAST_DECLARE(formatd);
ZU_FAST_DECLARE(hex);
ZU_FAST_DECLARE(oct);
// ordered_table.cpp: methods of the OrderedTable class
ZU_FAST_DECLARE(ordered_index);
ZU_FAST_DECLARE(ordered_index_set);
ZU_FAST_DECLARE(ordered_get);
ZU_FAST_DECLARE(ordered_in);
ZU_FAST_DECLARE(ordered_len);
ZU_FAST_DECLARE(ordered_keys);
ZU_FAST_DECLARE(ordered_values);
ZU_FAST_DECLARE(ordered_del);
ZU_FAST_DECLARE(ordered_iter);
ZU_FAST_DECLARE(ordered_stringify);
ZU_FAST_DECLARE(ordered_str);

namespace zu_fast {

// The globals of the folds, zips and OrderedTable methods (globals.cpp);
// the first two are str and len, all that the OrderedTable reads call.
extern const binding kLibraryGlobals[];
extern const int kLibraryGlobalCount;

}  // namespace zu_fast
