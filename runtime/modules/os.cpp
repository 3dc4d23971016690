// The os module: the environment, the program's path, the working folder
// and running commands without a shell.
#include "memory/gc.h"

#include "modules/module.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zu_modules;
using zu_builtins::arg;

namespace {

// Nothing that can throw runs under this lock.
pthread_mutex_t g_environment_lock = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

void zu_modules::lock_environment() { pthread_mutex_lock(&g_environment_lock); }

void zu_modules::unlock_environment() { pthread_mutex_unlock(&g_environment_lock); }

namespace {

// getenv(name): the variable's text, or nil when it is not set.
zu_value_t *os_getenv(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    const char *name = string_arg(state, argc, args, FIRST);
    lock_environment();
    const char *value = getenv(name);
    char *copy = value != nullptr ? zu_strdup(value) : nullptr;
    unlock_environment();
    return copy != nullptr ? zu_make_string(state, copy) : state->nil_value;
}

// setenv(name, value): sets the variable for this process and the commands
// it runs; a nil value removes it. A name must be non-empty and hold no
// "=", which the environment uses as its separator.
zu_value_t *os_setenv(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    zu_value_t *name = zu_builtins::expect(state, arg(state, argc, args, 0), ZU_STRING, FIRST);
    zu_value_t *value = arg(state, argc, args, 1);
    if (value->type != ZU_STRING && value->type != ZU_NIL) {
        zu_builtins::wrong_type(state, SECOND, "string or nil", value);
    }
    if (name->string[0] == '\0' || strchr(name->string, '=') != nullptr) {
        zu_throw_format(state, "invalid environment variable name: %s",
                        zu_ops::repr_of(state, name));
    }
    lock_environment();
    int failed = value->type == ZU_NIL ? unsetenv(name->string)
                                       : setenv(name->string, value->string, 1);
    int error = errno;
    unlock_environment();
    if (failed) zu_throw_format(state, "cannot set environment variable: %s", strerror(error));
    return state->nil_value;
}

// The program's own name: the first word of its command line, which is what
// @program() gives (the path given to `rirered run` or `build`, as the
// process was started). /proc/self/cmdline holds the words the process was
// started with, each ended by a zero byte; when it cannot be read, the
// executable file's path stands in.
zu_value_t *os_program(zu_state_t *state, uint64_t, zu_list_t *) {
    if (FILE *f = fopen("/proc/self/cmdline", "rb")) {
        size_t size = 256, used = 0;
        auto *name = static_cast<char *>(zu_malloc_atomic(size));
        int c;
        while ((c = fgetc(f)) != EOF && c != '\0') {
            if (used + 1 == size) {
                auto *bigger = static_cast<char *>(zu_malloc_atomic(size * 2));
                memcpy(bigger, name, used);
                name = bigger;
                size *= 2;
            }
            name[used++] = static_cast<char>(c);
        }
        fclose(f);
        name[used] = '\0';
        if (used > 0) return zu_make_string(state, name);
    }
    for (size_t size = 256;; size *= 2) {
        auto *path = static_cast<char *>(zu_malloc_atomic(size));
        ssize_t n = readlink("/proc/self/exe", path, size);
        if (n < 0) zu_throw_format(state, "cannot find the program's path: %s", strerror(errno));
        if (static_cast<size_t>(n) < size) {
            path[n] = '\0';
            return zu_make_string(state, path);
        }
    }
}

// The current working folder.
zu_value_t *os_cwd(zu_state_t *state, uint64_t, zu_list_t *) {
    char *path = getcwd(nullptr, 0);
    if (path == nullptr) {
        zu_throw_format(state, "cannot read the current directory: %s", strerror(errno));
    }
    char *copy = zu_strdup(path);
    free(path);
    return zu_make_string(state, copy);
}

// The command of run(): a null-terminated array of the texts of a non-empty
// list or tuple of strings, taken from a snapshot of the list.
char **command_of(zu_state_t *state, zu_value_t *command) {
    if (command->type != ZU_LIST && command->type != ZU_TUPLE) {
        zu_builtins::wrong_type(state, FIRST, "list", command);
    }
    zu_builtins::lock_value(command);
    zu_list_t *items = zu_list_copy(command->list);
    zu_builtins::unlock_value(command);
    if (items->count == 0) zu_throw_format(state, "cannot run an empty command");
    auto **argv = static_cast<char **>(zu_malloc(sizeof(char *) * (items->count + 1)));
    for (uint64_t i = 0; i < items->count; i++) {
        auto *item = static_cast<zu_value_t *>(items->items[i]);
        if (item->type != ZU_STRING) {
            zu_throw_format(state, "command arguments must be strings, but element %llu is: %s",
                            static_cast<unsigned long long>(i), _zu_type(state, item));
        }
        argv[i] = item->string;
    }
    argv[items->count] = nullptr;
    return argv;
}

// The exit status of a finished child: its code, or minus the signal that
// ended it.
int status_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1;
}

// run(command): runs the program command[0] (looked up in PATH) with the
// whole list as its arguments, no shell between, and waits for it. Output
// buffered so far is flushed first, so it comes before the command's. A
// program that cannot be started is reported through a pipe closed on
// exec: the child writes its errno there when execvp fails.
zu_value_t *os_run(zu_state_t *state, uint64_t argc, zu_list_t *args) {
    char **argv = command_of(state, arg(state, argc, args, 0));
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        zu_throw_format(state, "cannot start a process: %s", strerror(errno));
    }
    fflush(nullptr);
    // The child reads PATH and hands the environment to the program, so
    // it is forked while no other thread is changing the environment.
    lock_environment();
    pid_t child = fork();
    int fork_error = errno;
    if (child != 0) unlock_environment();
    if (child == 0) {
        close(report[0]);
        execvp(argv[0], argv);
        int error = errno;
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        zu_throw_format(state, "cannot start a process: %s", strerror(fork_error));
    }
    int exec_error = 0;
    ssize_t got;
    while ((got = read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof exec_error)) {
        zu_throw_format(state, "cannot run %s: %s", zu_ops::repr_of(state,
                        zu_make_string_copy(state, argv[0])), strerror(exec_error));
    }
    return zu_make_number(state, status_of(status));
}

const Function FUNCTIONS[] = {
    {"getenv", 1, os_getenv}, {"setenv", 2, os_setenv}, {"program", 0, os_program},
    {"cwd", 0, os_cwd},       {"run", 1, os_run},
};

}  // namespace

zu_value_t *zu_module_os(zu_state_t *state) {
    return make_module(state, "os", FUNCTIONS, sizeof FUNCTIONS / sizeof FUNCTIONS[0]);
}
