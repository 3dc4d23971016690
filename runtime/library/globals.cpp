// The globals that the library's folds, zips and OrderedTable methods call
// by name, directly or through reduce, map, min, zip and range.
#include "library/paths.h"

namespace zu_fast {

const binding kLibraryGlobals[] = {
    {"str", zu_builtin_str},           {"len", zu_builtin_len},
    {"type", zu_builtin_type},         {"list_push", zu_builtin_list_push},
    {"tuple", zu_builtin_tuple},       {"slice", zu_fast_slice},
    {"list_delete", zu_builtin_list_delete}, {"list", zu_builtin_list},
    {"range", zu_fast_range},          {"reverse", zu_fast_reverse},
    {"list_join", zu_fast_list_join},  {"bytes", zu_builtin_bytes},
    {"zip", nullptr, &g_zip_body},     {"map", nullptr, &g_map_body},
    {"reduce", nullptr, &g_reduce_body}, {"min", nullptr, &g_min_body},
    {"table_keys", zu_fast_table_keys}, {"table_values", zu_fast_table_values},
};
const int kLibraryGlobalCount = sizeof kLibraryGlobals / sizeof kLibraryGlobals[0];

}  // namespace zu_fast
