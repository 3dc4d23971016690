// The json module: encoding values as JSON text and decoding JSON text.
// Both directions work with an explicit stack of open containers instead
// of recursion, so the depth of nesting is bounded by memory, not by the
// C stack.
#include "memory/gc.h"

#include "modules/module.h"
#include "operations/buffer.h"
#include "operations/internal.h"

#include <algorithm>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

using namespace zu_modules;
using zu_builtins::arg;

namespace {

// ---- Encoding -----------------------------------------------------------

// The most blanks encode() indents a level by.
constexpr int64_t MAX_INDENT = 100;

// A list, tuple or table being written: its elements (and, for a table,
// its keys in byte order) as a snapshot, and the next one to write.
struct OpenContainer {
    zu_value_t *container;
    const char *path_key;
    zu_table_entry_t *entries;  // a table's, sorted by name; else null
    void **items;               // a list's or tuple's
    uint64_t count;
    uint64_t next;
};

struct Encoder {
    zu_state_t *state;
    zu_buffer_t *out;
    const char *indent;  // null for the one-line form
    zu_list_t *open;     // OpenContainer records, innermost last
    zu_table_t *path;    // the containers now open, by address
};

// A key naming a container by its address, for the set of open ones.
const char *address_key(const zu_value_t *value) {
    char text[2 + 2 * sizeof(void *) + 1];
    snprintf(text, sizeof text, "%p", static_cast<const void *>(value));
    return zu_strdup(text);
}

// Integral numbers below 10^17 print as integers (2, not 2.0 or 2e+00);
// others take the fewest significant digits that read back as the same
// double. NaN and the infinities have no JSON form.
void encode_number(Encoder *e, zu_value_t *value) {
    double x = value->number;
    if (!isfinite(x)) {
        zu_throw_format(e->state, "cannot encode %s as JSON: it has no JSON form",
                        zu_ops::repr_of(e->state, value));
    }
    char text[40];
    if (x == trunc(x) && fabs(x) < 1e17) {
        snprintf(text, sizeof text, "%.0f", x);
    } else {
        for (int digits = 15; digits <= 17; digits++) {
            snprintf(text, sizeof text, "%.*g", digits, x);
            if (strtod(text, nullptr) == x) break;
        }
    }
    zu_buffer_append_str(e->out, text);
}

// A string in double quotes, with the escapes JSON requires; bytes from
// 0x80 up are copied as they are, so UTF-8 text stays UTF-8.
void encode_string(zu_buffer_t *out, const char *text) {
    static const char hex[] = "0123456789abcdef";
    zu_buffer_append(out, '"');
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
        switch (*p) {
        case '"': zu_buffer_append_str(out, "\\\""); break;
        case '\\': zu_buffer_append_str(out, "\\\\"); break;
        case '\b': zu_buffer_append_str(out, "\\b"); break;
        case '\f': zu_buffer_append_str(out, "\\f"); break;
        case '\n': zu_buffer_append_str(out, "\\n"); break;
        case '\r': zu_buffer_append_str(out, "\\r"); break;
        case '\t': zu_buffer_append_str(out, "\\t"); break;
        default:
            if (*p < 0x20) {
                char escape[6] = {'\\', 'u', '0', '0', hex[*p >> 4], hex[*p & 15]};
                zu_buffer_append_bytes(out, escape, 6);
            } else {
                zu_buffer_append(out, static_cast<char>(*p));
            }
        }
    }
    zu_buffer_append(out, '"');
}

[[noreturn]] void no_json_form(Encoder *e, zu_value_t *value) {
    zu_throw_format(e->state, "cannot encode a value of type %s as JSON",
                    _zu_type(e->state, value));
}

bool entry_before(const zu_table_entry_t &a, const zu_table_entry_t &b) {
    return strcmp(a.name, b.name) < 0;
}

// Starts writing a list, tuple or table: an empty one is written whole,
// any other is entered (a container already open is a cycle). A table's
// entries are written in byte order of their keys, so the same table
// always gives the same text.
void open_container(Encoder *e, zu_value_t *value) {
    auto *c = static_cast<OpenContainer *>(zu_malloc(sizeof(OpenContainer)));
    c->container = value;
    if (value->type == ZU_TABLE) {
        zu_ops::table_snapshot snap = zu_ops::snapshot_table(value);
        if (snap.object) no_json_form(e, value);
        std::sort(snap.entries, snap.entries + snap.count, entry_before);
        c->entries = snap.entries;
        c->count = snap.count;
    } else {
        zu_list_t *items = value->type == ZU_LIST ? zu_ops::snapshot_list(value) : value->list;
        c->items = items != nullptr ? items->items : nullptr;
        c->count = items != nullptr ? items->count : 0;
    }
    bool table = value->type == ZU_TABLE;
    if (c->count == 0) return zu_buffer_append_str(e->out, table ? "{}" : "[]");
    c->path_key = address_key(value);
    if (zu_table_has(e->path, c->path_key)) {
        zu_throw_format(e->state, "cannot encode a %s that contains itself as JSON",
                        zu_type_names[value->type]);
    }
    zu_table_set(e->path, c->path_key, value);
    zu_list_push(e->open, c);
    zu_buffer_append(e->out, table ? '{' : '[');
}

// Writes a scalar whole, or opens a container.
void encode_value(Encoder *e, zu_value_t *value) {
    switch (value->type) {
    case ZU_NIL: return zu_buffer_append_str(e->out, "null");
    case ZU_BOOLEAN: return zu_buffer_append_str(e->out, value->boolean ? "true" : "false");
    case ZU_NUMBER: return encode_number(e, value);
    case ZU_STRING: return encode_string(e->out, value->string);
    case ZU_LIST:
    case ZU_TUPLE:
    case ZU_TABLE: return open_container(e, value);
    default: no_json_form(e, value);
    }
}

// A line break and the indentation of [depth] levels (pretty form only).
void new_line(Encoder *e, uint64_t depth) {
    if (e->indent == nullptr) return;
    zu_buffer_append(e->out, '\n');
    for (uint64_t i = 0; i < depth; i++) zu_buffer_append_str(e->out, e->indent);
}

// Writes the next element of the innermost open container, or closes it
// when all are written.
void encode_step(Encoder *e) {
    uint64_t depth = e->open->count;
    auto *c = static_cast<OpenContainer *>(e->open->items[depth - 1]);
    bool table = c->container->type == ZU_TABLE;
    if (c->next == c->count) {
        zu_list_pop(e->open);
        zu_table_delete(e->path, c->path_key);
        new_line(e, depth - 1);
        return zu_buffer_append(e->out, table ? '}' : ']');
    }
    if (c->next > 0) zu_buffer_append_str(e->out, e->indent != nullptr ? "," : ", ");
    new_line(e, depth);
    uint64_t i = c->next++;
    if (!table) return encode_value(e, static_cast<zu_value_t *>(c->items[i]));
    encode_string(e->out, c->entries[i].name);
    zu_buffer_append_str(e->out, ": ");
    encode_value(e, static_cast<zu_value_t *>(c->entries[i].value));
}

// The indentation unit of encode(value, indent): nil for one line, a
// number of blanks, or a text used as it is.
const char *indent_arg(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *indent = arg(state, argc, args, 1);
    if (indent->type == ZU_NIL) return nullptr;
    if (indent->type == ZU_STRING) return indent->string;
    if (indent->type != ZU_NUMBER) {
        zu_builtins::wrong_type(state, SECOND, "number, string or nil", indent);
    }
    int64_t blanks = integer_arg(state, argc, args, SECOND);
    if (blanks < 0 || blanks > MAX_INDENT) {
        zu_throw_format(state, "indent out of range (0 to %d): %s", static_cast<int>(MAX_INDENT),
                        zu_ops::repr_of(state, indent));
    }
    auto *text = static_cast<char *>(zu_malloc_atomic(static_cast<uint64_t>(blanks) + 1));
    memset(text, ' ', static_cast<size_t>(blanks));
    text[blanks] = '\0';
    return text;
}

// encode(value, indent = nil): the JSON text of [value]. Lists and tuples
// become arrays, tables without a metatable objects.
zu_value_t *json_encode(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    Encoder e;
    e.state = state;
    e.indent = indent_arg(state, argc, args);
    e.out = zu_buffer_make();
    e.open = zu_list_make();
    e.path = zu_table_make();
    encode_value(&e, arg(state, argc, args, 0));
    while (e.open->count > 0) encode_step(&e);
    return zu_make_string(state, zu_buffer_read(e.out));
}

// ---- Decoding -----------------------------------------------------------

struct Decoder {
    zu_state_t *state;
    const char *text;
    const char *p;
};

// An array or object being read, and for an object the key whose value
// comes next.
struct OpenValue {
    zu_value_t *container;
    const char *key;
};

// Throws the message [what] with the line and column (counted in UTF-8
// characters, from 1) of the decoder's position.
[[noreturn]] void fail(Decoder *d, const char *what) {
    unsigned long line = 1, column = 1;
    for (const char *q = d->text; q < d->p; q++) {
        if (*q == '\n') {
            line++;
            column = 1;
        } else if ((static_cast<unsigned char>(*q) & 0xc0) != 0x80) {
            column++;
        }
    }
    zu_throw_format(d->state, "invalid JSON at line %lu, column %lu: %s", line, column, what);
}

void skip_blanks(Decoder *d) {
    while (*d->p == ' ' || *d->p == '\t' || *d->p == '\n' || *d->p == '\r') d->p++;
}

// The value of the four hex digits at the position, or -1.
long hex4(const char *p) {
    long v = 0;
    for (int i = 0; i < 4; i++) {
        char c = p[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) return -1;
        v = v * 16 + digit;
    }
    return v;
}

void append_utf8(zu_buffer_t *out, unsigned long cp) {
    char bytes[4];
    int n;
    if (cp < 0x80) {
        bytes[0] = static_cast<char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        bytes[0] = static_cast<char>(0xc0 | (cp >> 6));
        bytes[1] = static_cast<char>(0x80 | (cp & 0x3f));
        n = 2;
    } else if (cp < 0x10000) {
        bytes[0] = static_cast<char>(0xe0 | (cp >> 12));
        bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        bytes[2] = static_cast<char>(0x80 | (cp & 0x3f));
        n = 3;
    } else {
        bytes[0] = static_cast<char>(0xf0 | (cp >> 18));
        bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        bytes[3] = static_cast<char>(0x80 | (cp & 0x3f));
        n = 4;
    }
    zu_buffer_append_bytes(out, bytes, static_cast<uint64_t>(n));
}

// The code point of the \u escape at the position (its backslash),
// joining a surrogate pair into one; the position moves past it.
unsigned long unicode_escape(Decoder *d) {
    long high = hex4(d->p + 2);
    if (high < 0) fail(d, "invalid \\u escape");
    if (high == 0) fail(d, "\\u0000 cannot be part of a string");
    if (high >= 0xdc00 && high <= 0xdfff) fail(d, "invalid \\u escape: lone surrogate");
    if (high < 0xd800 || high > 0xdbff) {
        d->p += 6;
        return static_cast<unsigned long>(high);
    }
    long low = d->p[6] == '\\' && d->p[7] == 'u' ? hex4(d->p + 8) : -1;
    if (low < 0xdc00 || low > 0xdfff) fail(d, "invalid \\u escape: lone surrogate");
    d->p += 12;
    return 0x10000 + ((static_cast<unsigned long>(high) - 0xd800) << 10) +
           (static_cast<unsigned long>(low) - 0xdc00);
}

// The text of the string starting at the position (its opening quote).
char *decode_string(Decoder *d) {
    zu_buffer_t *out = zu_buffer_make();
    d->p++;
    for (;;) {
        const char *run = d->p;
        while (*d->p != '"' && *d->p != '\\' && static_cast<unsigned char>(*d->p) >= 0x20) d->p++;
        zu_buffer_append_bytes(out, run, static_cast<uint64_t>(d->p - run));
        char c = *d->p;
        if (c == '"') {
            d->p++;
            return zu_buffer_read(out);
        }
        if (c == '\0') fail(d, "unterminated string");
        if (c != '\\') fail(d, "control character in string");
        const char *escapes = "\"\\/bfnrt", *meanings = "\"\\/\b\f\n\r\t";
        const char *found = d->p[1] != '\0' ? strchr(escapes, d->p[1]) : nullptr;
        if (found != nullptr) {
            zu_buffer_append(out, meanings[found - escapes]);
            d->p += 2;
        } else if (d->p[1] == 'u') {
            append_utf8(out, unicode_escape(d));
        } else {
            fail(d, "invalid escape in string");
        }
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number of JSON's grammar (no leading zeros, no "+", digits on both
// sides of a point), converted by strtod from a copy of exactly its text.
zu_value_t *decode_number(Decoder *d) {
    const char *start = d->p, *q = d->p;
    if (*q == '-') q++;
    if (*q == '0') {
        q++;
    } else if (is_digit(*q)) {
        while (is_digit(*q)) q++;
    } else {
        d->p = q;
        fail(d, "invalid number");
    }
    if (*q == '.') {
        if (!is_digit(*++q)) {
            d->p = q;
            fail(d, "invalid number");
        }
        while (is_digit(*q)) q++;
    }
    if (*q == 'e' || *q == 'E') {
        q++;
        if (*q == '+' || *q == '-') q++;
        if (!is_digit(*q)) {
            d->p = q;
            fail(d, "invalid number");
        }
        while (is_digit(*q)) q++;
    }
    auto length = static_cast<size_t>(q - start);
    auto *copy = static_cast<char *>(zu_malloc_atomic(length + 1));
    memcpy(copy, start, length);
    copy[length] = '\0';
    d->p = q;
    return zu_make_number(d->state, strtod(copy, nullptr));
}

// true, false or null at the position.
zu_value_t *decode_word(Decoder *d) {
    struct Word {
        const char *text;
        zu_value_t *value;
    };
    const Word words[] = {{"true", d->state->true_value},
                          {"false", d->state->false_value},
                          {"null", d->state->nil_value}};
    for (const Word &w : words) {
        size_t n = strlen(w.text);
        if (strncmp(d->p, w.text, n) == 0) {
            d->p += n;
            return w.value;
        }
    }
    fail(d, *d->p == '\0' ? "unexpected end of text" : "expected a value");
}

zu_value_t *decode_scalar(Decoder *d) {
    if (*d->p == '"') return zu_make_string(d->state, decode_string(d));
    if (*d->p == '-' || is_digit(*d->p)) return decode_number(d);
    return decode_word(d);
}

// The key of an object member and the colon after it.
const char *decode_key(Decoder *d) {
    skip_blanks(d);
    if (*d->p != '"') fail(d, "expected a string key");
    const char *key = decode_string(d);
    skip_blanks(d);
    if (*d->p != ':') fail(d, "expected ':'");
    d->p++;
    return key;
}

// Reads the value at the position: a scalar is returned, an empty array or
// object too; any other container is pushed on [open] and null returned,
// its elements to be read next.
zu_value_t *decode_start(Decoder *d, zu_list_t *open) {
    skip_blanks(d);
    char c = *d->p;
    if (c != '[' && c != '{') return decode_scalar(d);
    d->p++;
    zu_value_t *container =
        c == '[' ? zu_make_list(d->state, nullptr) : zu_make_table(d->state, nullptr);
    skip_blanks(d);
    if (*d->p == (c == '[' ? ']' : '}')) {
        d->p++;
        return container;
    }
    auto *o = static_cast<OpenValue *>(zu_malloc(sizeof(OpenValue)));
    o->container = container;
    o->key = c == '{' ? decode_key(d) : nullptr;
    zu_list_push(open, o);
    return nullptr;
}

// Adds a finished [value] to the innermost open container and reads what
// follows it: a comma (true: another element comes) or the container's
// end (false: [value] becomes the finished container).
bool decode_after(Decoder *d, OpenValue *o, zu_value_t **value) {
    bool table = o->container->type == ZU_TABLE;
    if (table) {
        zu_table_set(o->container->table, o->key, *value);
    } else {
        zu_list_push(o->container->list, *value);
    }
    skip_blanks(d);
    if (*d->p == ',') {
        d->p++;
        if (table) o->key = decode_key(d);
        return true;
    }
    if (*d->p != (table ? '}' : ']')) fail(d, table ? "expected ',' or '}'" : "expected ',' or ']'");
    d->p++;
    *value = o->container;
    return false;
}

// decode(text): the value of a JSON text. Arrays become lists, objects
// tables (a repeated key keeps its last value), null nil.
zu_value_t *json_decode(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    Decoder d;
    d.state = state;
    d.text = d.p = string_arg(state, argc, args, FIRST);
    zu_list_t *open = zu_list_make();
    for (;;) {
        zu_value_t *value = decode_start(&d, open);
        if (value == nullptr) continue;
        bool more = false;
        while (open->count > 0 && !more) {
            auto *o = static_cast<OpenValue *>(open->items[open->count - 1]);
            more = decode_after(&d, o, &value);
            if (!more) zu_list_pop(open);
        }
        if (more) continue;
        skip_blanks(&d);
        if (*d.p != '\0') fail(&d, "extra data after the value");
        return value;
    }
}

const Function FUNCTIONS[] = {
    {"encode", 1, json_encode},
    {"decode", 1, json_decode},
};

}  // namespace

zu_value_t *zu_module_json(zu_state_t *state) {
    return make_module(state, "json", FUNCTIONS, sizeof FUNCTIONS / sizeof FUNCTIONS[0]);
}
