// Printable representation: the str and repr forms of every value.
//
// Containers are rendered without recursion in C: a stack of frames on the
// collected heap holds, for every container being written, its snapshot
// (see snapshot.cpp) and the position reached, so a list nested a million
// levels deep renders instead of overflowing the C stack. User methods
// (__repr, __str) run with no container locked.
#include "operations/internal.h"

#include "memory/gc.h"

#include <stdio.h>
#include <string.h>

namespace {

using zu_ops::seen_set;

// One container being written: its elements (lists and tuples) or entries
// (tables), the next position, and how to close it.
struct frame {
    uint32_t type;
    zu_list_t *items;
    zu_table_entry_t *entries;
    uint64_t count;
    uint64_t next;
    bool object;
};

struct renderer {
    zu_state_t *state;
    seen_set *seen;
    zu_buffer_t *out;
    zu_list_t *frames;
};

// The text of [value]'s __repr (repr form, falling back to __str) or __str
// (str form) method, or null when it has none. A result that is not a
// string throws; a throw from the method passes through.
const char *method_text(zu_state_t *state, zu_value_t *value, int repr) {
    const char *method = repr ? "__repr" : "__str";
    zu_value_t *result = zu_call_meta(state, nullptr, value, method, 1, value);
    if (result == nullptr && repr) {
        method = "__str";
        result = zu_call_meta(state, nullptr, value, method, 1, value);
    }
    if (result == nullptr) return nullptr;
    if (result->type != ZU_STRING)
        zu_throw_format(state, "%s returned non-string value (%s)", method,
                        _zu_type(state, result));
    return result->string;
}

// The rendering of the state's shared constants, or null for any other
// value. Booleans exist only as constants, so this decides them all.
const char *constant_text(zu_state_t *state, zu_value_t *value, int repr) {
    if (value == state->nil_value) return "nil";
    if (value == state->true_value) return "true";
    if (value == state->false_value) return "false";
    if (value == state->zero_value) return "0";
    if (value == state->one_value) return "1";
    if (value == state->nan_value) return "NAN";
    if (value == state->inf_value) return "INFINITY";
    if (value == state->neg_inf_value) return "-INFINITY";
    if (value == state->empty_string) return repr ? "\"\"" : "";
    if (value == state->empty_bytes) return "bytes([])";
    if (value == state->empty_tuple) return "()";
    return nullptr;
}

void append_number(zu_buffer_t *out, double x) {
    char text[zu_ops::kNumberTextSize];
    zu_buffer_append_bytes(out, text, zu_ops::format_number(text, x));
}

// A string in double quotes with the escapes of the repr form.
void append_quoted(zu_buffer_t *out, const char *text) {
    static const char hex[] = "0123456789abcdef";
    zu_buffer_append(out, '"');
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
        unsigned char c = *p;
        switch (c) {
        case '\t': zu_buffer_append_str(out, "\\t"); break;
        case '\n': zu_buffer_append_str(out, "\\n"); break;
        case '\r': zu_buffer_append_str(out, "\\r"); break;
        case '"': zu_buffer_append_str(out, "\\\""); break;
        case '\\': zu_buffer_append_str(out, "\\\\"); break;
        default:
            if (c >= 0x20 && c <= 0x7e) {
                zu_buffer_append(out, static_cast<char>(c));
            } else {
                char escape[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
                zu_buffer_append_bytes(out, escape, 4);
            }
        }
    }
    zu_buffer_append(out, '"');
}

void append_bytes(zu_buffer_t *out, const zu_bytes_t *bytes, int repr) {
    if (!repr) {
        const void *zero = memchr(bytes->data, 0, bytes->length);
        uint64_t n = zero != nullptr ? static_cast<uint64_t>(static_cast<const char *>(zero) -
                                                              bytes->data)
                                     : bytes->length;
        return zu_buffer_append_bytes(out, bytes->data, n);
    }
    zu_buffer_append_str(out, "bytes([");
    for (uint64_t i = 0; i < bytes->length; i++) {
        char number[8];
        snprintf(number, sizeof number, i > 0 ? ", %u" : "%u",
                 static_cast<unsigned>(static_cast<unsigned char>(bytes->data[i])));
        zu_buffer_append_str(out, number);
    }
    zu_buffer_append_str(out, "])");
}

// The forms of files, functions, data and references, cut at 127 bytes.
void append_handle(zu_buffer_t *out, zu_value_t *value) {
    char text[128];
    switch (value->type) {
    case ZU_FILE:
        // A closed stream has no descriptor any more and must not be touched.
        if (!value->is_open || value->file == nullptr) {
            snprintf(text, sizeof text, "<closed file>");
        } else {
            snprintf(text, sizeof text, "<file %d>", fileno(value->file));
        }
        break;
    case ZU_FUNCTION:
        snprintf(text, sizeof text, value->is_builtin ? "<built-in function %s>" : "<function %s>",
                 value->name != nullptr ? value->name : "");
        break;
    case ZU_DATA: snprintf(text, sizeof text, "<data %d>", value->tag); break;
    case ZU_REFERENCE:
        snprintf(text, sizeof text, "<reference %s>",
                 value->symbol != nullptr ? value->symbol : "");
        break;
    default: snprintf(text, sizeof text, "<unknown>");
    }
    zu_buffer_append_str(out, text);
}

void push_frame(renderer *r, uint32_t type, zu_list_t *items, zu_table_entry_t *entries,
                uint64_t count, bool object) {
    auto *f = static_cast<frame *>(zu_malloc(sizeof(frame)));
    *f = frame{type, items, entries, count, 0, object};
    zu_list_push(r->frames, f);
}

// Opens a list: its marker when already entered, "[]" when empty, else
// "[" and a frame over a snapshot of its elements.
void open_list(renderer *r, zu_value_t *value) {
    if (zu_ops::seen_has(r->seen, value)) return zu_buffer_append_str(r->out, "[...]");
    zu_list_t *items = zu_ops::snapshot_list(value);
    if (items->count == 0) return zu_buffer_append_str(r->out, "[]");
    zu_ops::seen_add(r->seen, value);
    zu_buffer_append(r->out, '[');
    push_frame(r, ZU_LIST, items, nullptr, items->count, false);
}

// Tuples are immutable and read without a lock.
void open_tuple(renderer *r, zu_value_t *value) {
    if (value->list == nullptr || value->list->count == 0)
        return zu_buffer_append_str(r->out, "()");
    if (zu_ops::seen_has(r->seen, value)) return zu_buffer_append_str(r->out, "(...)");
    zu_ops::seen_add(r->seen, value);
    zu_buffer_append(r->out, '(');
    push_frame(r, ZU_TUPLE, value->list, nullptr, value->list->count, false);
}

// Tables render their entries in slot order; one with a metatable that is
// a table stands inside "<object " ... ">".
void open_table(renderer *r, zu_value_t *value) {
    if (zu_ops::seen_has(r->seen, value)) return zu_buffer_append_str(r->out, "{...}");
    zu_ops::table_snapshot snap = zu_ops::snapshot_table(value);
    if (snap.count == 0) return zu_buffer_append_str(r->out, snap.object ? "<object {}>" : "{}");
    zu_ops::seen_add(r->seen, value);
    zu_buffer_append_str(r->out, snap.object ? "<object {" : "{");
    push_frame(r, ZU_TABLE, nullptr, snap.entries, snap.count, snap.object);
}

// Writes the built-in form of [value]; a non-empty container is opened and
// its elements are left to the frame loop.
void append_builtin(renderer *r, zu_value_t *value, int repr) {
    if (const char *text = constant_text(r->state, value, repr))
        return zu_buffer_append_str(r->out, text);
    switch (value->type) {
    case ZU_NIL: return zu_buffer_append_str(r->out, "nil");
    case ZU_BOOLEAN: return zu_buffer_append_str(r->out, value->boolean ? "true" : "false");
    case ZU_NUMBER: return append_number(r->out, value->number);
    case ZU_STRING:
        if (repr) return append_quoted(r->out, value->string);
        return zu_buffer_append_str(r->out, value->string);
    case ZU_BYTES:
        if (value->bytes == nullptr || value->bytes->length == 0)
            return zu_buffer_append_str(r->out, "bytes([])");
        return append_bytes(r->out, value->bytes, repr);
    case ZU_LIST: return open_list(r, value);
    case ZU_TUPLE: return open_tuple(r, value);
    case ZU_TABLE: return open_table(r, value);
    default: return append_handle(r->out, value);
    }
}

// An element of a container, always in the repr form.
void append_element(renderer *r, zu_value_t *value) {
    if (const char *text = method_text(r->state, value, 1))
        return zu_buffer_append_str(r->out, text);
    append_builtin(r, value, 1);
}

// Writes the next piece of the innermost open container: its next element
// with the separator before it, or its closing text.
void step(renderer *r) {
    auto *f = static_cast<frame *>(r->frames->items[r->frames->count - 1]);
    if (f->next == f->count) {
        zu_list_pop(r->frames);
        if (f->type == ZU_LIST) return zu_buffer_append(r->out, ']');
        if (f->type == ZU_TUPLE) return zu_buffer_append_str(r->out, f->count == 1 ? ", )" : ")");
        return zu_buffer_append_str(r->out, f->object ? "}>" : "}");
    }
    uint64_t i = f->next++;
    if (i > 0) zu_buffer_append_str(r->out, ", ");
    if (f->type != ZU_TABLE) return append_element(r, static_cast<zu_value_t *>(f->items->items[i]));
    zu_buffer_append(r->out, '"');
    zu_buffer_append_str_escaped(r->out, f->entries[i].name);
    zu_buffer_append_str(r->out, "\": ");
    append_element(r, static_cast<zu_value_t *>(f->entries[i].value));
}

}  // namespace

namespace zu_ops {

char *repr_of(zu_state_t *state, zu_value_t *value) {
    return _zu_repr(state, zu_list_make(), value, 1);
}

char *str_of(zu_state_t *state, zu_value_t *value) {
    return _zu_repr(state, zu_list_make(), value, 0);
}

}  // namespace zu_ops

namespace zu_ops {

namespace {

// The two digits of every number below 100, for writing integers two
// digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The number of decimal digits of [magnitude] (below 10^19).
uint64_t digit_count(uint64_t magnitude) {
    uint64_t count = 1;
    for (uint64_t bound = 10; magnitude >= bound; bound *= 10) count++;
    return count;
}

// Writes the decimal digits of [magnitude] ending just before [end].
void write_digits(char *end, uint64_t magnitude) {
    while (magnitude >= 100) {
        uint64_t pair = magnitude % 100;
        magnitude /= 100;
        end -= 2;
        end[0] = kDigitPairs[pair * 2];
        end[1] = kDigitPairs[pair * 2 + 1];
    }
    if (magnitude >= 10) {
        end[-2] = kDigitPairs[magnitude * 2];
        end[-1] = kDigitPairs[magnitude * 2 + 1];
    } else {
        end[-1] = static_cast<char>('0' + magnitude);
    }
}

}  // namespace

// Integral numbers below 10^15 in magnitude print all their digits under
// "%.15g", without a point: they are written directly, the rest formatted.
// -0 takes the general path, which writes it as "-0".
uint64_t format_number(char *text, double x) {
    double size = __builtin_fabs(x);
    // Below 10^15 the conversion to an integer is exact when [x] is integral,
    // and converting back tells whether it was.
    auto magnitude = size < 1e15 ? static_cast<uint64_t>(size) : 0;
    if (size < 1e15 && static_cast<double>(magnitude) == size && !(x == 0 && __builtin_signbit(x))) {
        uint64_t length = (x < 0 ? 1 : 0) + digit_count(magnitude);
        text[0] = '-';
        write_digits(text + length, magnitude);
        text[length] = 0;
        return length;
    }
    if (x != x) return static_cast<uint64_t>(snprintf(text, kNumberTextSize, "NAN"));
    if (x == __builtin_inf()) return static_cast<uint64_t>(snprintf(text, kNumberTextSize, "INFINITY"));
    if (x == -__builtin_inf()) return static_cast<uint64_t>(snprintf(text, kNumberTextSize, "-INFINITY"));
    return static_cast<uint64_t>(snprintf(text, kNumberTextSize, "%.15g", x));
}

}  // namespace zu_ops

extern "C" {

// A user method's text is returned as it is (the payload of the string it
// returned); every other text is new.
ZU_API char *_zu_repr(zu_state_t *state, zu_list_t *seen, zu_value_t *value, int repr) {
    if (const char *text = method_text(state, value, repr)) return const_cast<char *>(text);
    if (!repr && value->type == ZU_STRING) return zu_strdup(value->string);
    renderer r;
    r.state = state;
    r.seen = zu_ops::seen_make(seen != nullptr ? seen : zu_list_make());
    r.out = zu_buffer_make();
    r.frames = zu_list_make();
    append_builtin(&r, value, repr);
    while (r.frames->count > 0) step(&r);
    return zu_buffer_read(r.out);
}

}  // extern "C"
