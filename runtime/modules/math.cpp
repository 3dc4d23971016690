// The math module: the double-precision functions of the C maths library.
#include "memory/gc.h"

#include "modules/module.h"

#include <math.h>

using namespace zu_modules;

namespace {

using Unary = double (*)(double);
using Binary = double (*)(double, double);

// A function of one number: [F] of the first argument.
template <Unary F>
zu_value_t *unary(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return zu_make_number(state, F(number_arg(state, argc, args, FIRST)));
}

// A function of two numbers, both checked before [F] runs.
template <Binary F>
zu_value_t *binary(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    double x = number_arg(state, argc, args, FIRST);
    double y = number_arg(state, argc, args, SECOND);
    return zu_make_number(state, F(x, y));
}

// The natural logarithm, or with a second argument the logarithm to that
// base (log(8, 2) is 3).
zu_value_t *math_log(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    double x = number_arg(state, argc, args, FIRST);
    if (!zu_builtins::has_arg(argc, args, 1)) return zu_make_number(state, log(x));
    double base = number_arg(state, argc, args, SECOND);
    return zu_make_number(state, log(x) / log(base));
}

zu_value_t *math_is_nan(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return isnan(number_arg(state, argc, args, FIRST)) ? state->true_value : state->false_value;
}

zu_value_t *math_is_finite(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    return isfinite(number_arg(state, argc, args, FIRST)) ? state->true_value
                                                          : state->false_value;
}

// Each overload of the C++ maths header is picked by its double signature.
constexpr Unary one(Unary f) { return f; }
constexpr Binary two(Binary f) { return f; }

const Function FUNCTIONS[] = {
    {"sqrt", 1, unary<one(sqrt)>},   {"cbrt", 1, unary<one(cbrt)>},
    {"floor", 1, unary<one(floor)>}, {"ceil", 1, unary<one(ceil)>},
    {"round", 1, unary<one(round)>}, {"trunc", 1, unary<one(trunc)>},
    {"abs", 1, unary<one(fabs)>},    {"sin", 1, unary<one(sin)>},
    {"cos", 1, unary<one(cos)>},     {"tan", 1, unary<one(tan)>},
    {"asin", 1, unary<one(asin)>},   {"acos", 1, unary<one(acos)>},
    {"atan", 1, unary<one(atan)>},   {"atan2", 2, binary<two(atan2)>},
    {"exp", 1, unary<one(exp)>},     {"log", 1, math_log},
    {"log2", 1, unary<one(log2)>},   {"log10", 1, unary<one(log10)>},
    {"pow", 2, binary<two(pow)>},    {"hypot", 2, binary<two(hypot)>},
    {"is_nan", 1, math_is_nan},      {"is_finite", 1, math_is_finite},
};

}  // namespace

zu_value_t *zu_module_math(zu_state_t *state) {
    zu_value_t *module =
        make_module(state, "math", FUNCTIONS, sizeof FUNCTIONS / sizeof FUNCTIONS[0]);
    set_entry(module, "pi", zu_make_number(state, M_PI));
    set_entry(module, "e", zu_make_number(state, M_E));
    return module;
}
