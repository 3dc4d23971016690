/* A file round trip through the file built-ins on a temporary file: write
** with fwrite, fputs and fputc, read back line by line with fgets, in one
** piece with fread, and with the read, rewind and write methods. */
#include <dovi.h>

#include <stdlib.h>
#include <unistd.h>

static zu_state_t *state;

static zu_value_t *call(const char *name, int n, zu_value_t *a, zu_value_t *b, zu_value_t *c) {
    zu_list_t *list = zu_list_make();
    zu_value_t *given[3] = {a, b, c};
    for (int i = 0; i < n; i++) zu_list_push(list, given[i]);
    return zu_call(state, zu_get(state, name), list);
}

static zu_value_t *method(zu_value_t *receiver, const char *name, int n, zu_value_t *a) {
    zu_list_t *list = zu_list_make();
    if (n > 0) zu_list_push(list, a);
    return zu_call(state, zu_index(state, receiver, zu_make_string_copy(state, name)), list);
}

static zu_value_t *s(const char *text) { return zu_make_string_copy(state, text); }
static zu_value_t *n(double x) { return zu_make_number(state, x); }

static void show(zu_value_t *v) { call("println", 1, v, NULL, NULL); }

int main(void) {
    char path[] = "/tmp/rirered-roundtrip-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 2;
    close(fd);
    zu_state_init(&state);
    zu_value_t *name = s(path);

    zu_value_t *out = call("fopen", 2, name, s("w"), NULL);
    show(call("fwrite", 2, out, s("first line\n"), NULL));
    call("fputs", 2, out, s("second line\n"), NULL);
    zu_list_t *codes = zu_list_make();
    zu_list_push(codes, n(0x74));
    zu_list_push(codes, n(0x68));
    zu_list_push(codes, n(0x69));
    zu_list_push(codes, n(0x72));
    zu_list_push(codes, n(0x64));
    show(call("fwrite", 2, out, zu_make_list(state, codes), NULL));
    call("fputc", 2, out, n(10), NULL);
    call("fputc", 2, out, s("!"), NULL);
    show(call("ftell", 1, out, NULL, NULL));
    show(call("fclose", 1, out, NULL, NULL) == out ? s("closed") : s("not closed"));
    show(call("fclosed", 1, out, NULL, NULL));

    zu_value_t *in = call("fopen", 2, name, s("r"), NULL);
    for (int i = 0; i < 4; i++) show(call("fgets", 2, in, n(256), NULL));
    zu_trap_t *trap = zu_set_trap(state, NULL);
    if (setjmp(trap->jump) == 0) {
        call("fgets", 2, in, n(256), NULL);
        zu_unset_trap(state, trap);
    } else {
        zu_unset_trap(state, trap);
        show(trap->thrown);
    }
    show(call("fread", 2, in, n(-1), NULL));
    call("fclose", 1, in, NULL, NULL);

    zu_value_t *both = call("fopen", 2, name, s("r+"), NULL);
    show(method(both, "read", 1, n(5)));
    method(both, "rewind", 0, NULL);
    show(call("str", 1, method(both, "read", 0, NULL), NULL, NULL));
    method(both, "rewind", 0, NULL);
    method(both, "write", 1, s("FIRST"));
    call("fclose", 1, both, NULL, NULL);
    show(call("str", 1, call("fread", 2, call("fopen", 2, name, s("r"), NULL), n(11), NULL),
              NULL, NULL));

    unlink(path);
    zu_exit(state, 0);
}

// What a run prints and its exit status:
// expect: 11
// expect: 5
// expect: 30
// expect: closed
// expect: true
// expect: first line
// expect:
// expect: second line
// expect:
// expect: third
// expect:
// expect: !
// expect: reached EOF
// expect: bytes([102, 105, 114, 115, 116, 32, 108, 105, 110, 101, 10, 115, 101, 99, 111, 110, 100, 32, 108, 105, 110, 101, 10, 116, 104, 105, 114, 100, 10, 33])
// expect: bytes([102, 105, 114, 115, 116])
// expect: first line
// expect: second line
// expect: third
// expect: !
// expect: FIRST line
// expect:
