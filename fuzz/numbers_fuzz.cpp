// Fuzz target: number parsing and formatting. Any text given to num()
// either throws a message or gives a number; a number's str and repr forms
// (15 significant digits) read back with num() as a number whose forms are
// the same text, and int() of a number is a number or a thrown message.
// Every throw must be a string.
#include <dovi.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <setjmp.h>
#include <string>

namespace {

zu_state_t *g_state = nullptr;

zu_list_t *one(zu_value_t *value) {
    zu_list_t *args = zu_list_make();
    zu_list_push(args, value);
    return args;
}

// Calls a built-in with one argument under a trap; null when it threw (a
// non-string throw is a finding).
zu_value_t *call_caught(zu_native_fn body, zu_value_t *argument) {
    zu_state_t *s = g_state;
    zu_trap_t *volatile trap = zu_set_trap(s, nullptr);
    if (setjmp(trap->jump) == 0) {
        zu_value_t *result = body(s, 1, one(argument));
        zu_unset_trap(s, trap);
        return result;
    }
    zu_unset_trap(s, trap);
    if (trap->thrown->type != ZU_STRING) abort();
    return nullptr;
}

// The number's text in [form] (str or repr) must read back as a number
// with the same text. Above the largest double's 15-digit rounding, the
// text reads back as an infinity: those are only rendered.
void check_round_trip(zu_native_fn form, zu_value_t *number) {
    zu_value_t *text = call_caught(form, number);
    if (text == nullptr || text->type != ZU_STRING) abort();
    if (number->number > 1.79769313486231e308 || number->number < -1.79769313486231e308) return;
    zu_value_t *back = call_caught(zu_builtin_num, text);
    if (back == nullptr || back->type != ZU_NUMBER) abort();
    zu_value_t *again = call_caught(form, back);
    if (again == nullptr || again->type != ZU_STRING || strcmp(again->string, text->string) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (g_state == nullptr) zu_state_init(&g_state);
    std::string text(reinterpret_cast<const char *>(data), size);
    if (text.find('\0') != std::string::npos) return 0;
    zu_value_t *parsed = call_caught(zu_builtin_num, zu_make_string_copy(g_state, text.c_str()));
    if (parsed != nullptr) {
        if (parsed->type != ZU_NUMBER) abort();
        check_round_trip(zu_builtin_str, parsed);
        check_round_trip(zu_builtin_repr, parsed);
        zu_value_t *whole = call_caught(zu_builtin_int, parsed);
        if (whole != nullptr && whole->type != ZU_NUMBER) abort();
    }
    // The raw bytes as a double, when there are eight of them.
    if (size >= 8) {
        double x;
        memcpy(&x, data, sizeof x);
        zu_value_t *number = zu_make_number(g_state, x);
        check_round_trip(zu_builtin_str, number);
        check_round_trip(zu_builtin_repr, number);
    }
    return 0;
}
