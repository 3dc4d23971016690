/* Drives the interactive prompt through a pseudo-terminal, as a person at a
** terminal would: 'rirered' alone starts it, prompts are shown, an entry
** spans lines while a brace is open, an error leaves the session going with
** its definitions, @exit ends it with its status, the history file keeps
** what was typed, Ctrl-C is ignored at the prompt and ends a running entry,
** and end of input (Ctrl-D) ends a session with status 0.
** Usage: repl_pty_session RIRERED WORK_DIR */
#define _DEFAULT_SOURCE
#include <errno.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static char seen[65536];
static size_t seen_length;
static size_t checked; /* what earlier expectations consumed */
static int failures;

/* Reads from the terminal until [text] appears after what earlier
** expectations consumed, for at most [tenths] tenths of a second. */
static int seen_within(int fd, const char *text, int tenths) {
    int waited = 0;
    for (;;) {
        char *found;
        seen[seen_length] = '\0';
        found = strstr(seen + checked, text);
        if (found != NULL) {
            checked = (size_t)(found - seen) + strlen(text);
            return 1;
        }
        struct pollfd p = {fd, POLLIN, 0};
        int ready = poll(&p, 1, 100);
        if (ready > 0) {
            ssize_t n = read(fd, seen + seen_length, sizeof seen - 1 - seen_length);
            if (n <= 0) return 0;
            seen_length += (size_t)n;
        } else if (ready == 0 && ++waited > tenths) {
            return 0;
        }
    }
}

/* Like seen_within for 30 seconds, reporting a failure. */
static int expect(int fd, const char *text) {
    if (seen_within(fd, text, 300)) return 1;
    fprintf(stderr, "did not see [%s]; the terminal showed:\n%s\n", text, seen + checked);
    failures++;
    return 0;
}

static void send(int fd, const char *text) {
    if (write(fd, text, strlen(text)) != (ssize_t)strlen(text)) {
        fprintf(stderr, "cannot write to the terminal\n");
        failures++;
    }
}

/* Starts the command on a new pseudo-terminal; returns the master side. */
static int start(const char *rirered, pid_t *pid) {
    int master;
    *pid = forkpty(&master, NULL, NULL, NULL);
    if (*pid < 0) {
        perror("forkpty");
        exit(1);
    }
    if (*pid == 0) {
        execl(rirered, rirered, (char *)NULL);
        _exit(127);
    }
    seen_length = checked = 0;
    return master;
}

/* Reads what is left (so the child never blocks on a full terminal) and
** returns the exit status. */
static int finish(int master, pid_t pid) {
    int status;
    char buffer[4096];
    struct pollfd p = {master, POLLIN, 0};
    while (poll(&p, 1, 2000) > 0 && read(master, buffer, sizeof buffer) > 0) {
    }
    if (waitpid(pid, &status, 0) < 0) return -1;
    close(master);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int main(int argc, char **argv) {
    char path[4096], text[4096] = "";
    pid_t pid;
    int master, status;
    FILE *history;
    if (argc != 3) return 2;
    /* A fresh history: the one of an earlier run is removed. */
    mkdir(argv[2], 0700);
    snprintf(path, sizeof path, "%s/state/rirered/history", argv[2]);
    unlink(path);
    snprintf(path, sizeof path, "%s/state", argv[2]);
    setenv("XDG_STATE_HOME", path, 1);
    snprintf(path, sizeof path, "%s/cache", argv[2]);
    setenv("XDG_CACHE_HOME", path, 1);
    setenv("TERM", "dumb", 1);

    master = start(argv[1], &pid);
    expect(master, ">>> ");
    send(master, "let n = 6;\n");
    expect(master, ">>> ");
    send(master, "fn square(x) {\n");
    expect(master, "... ");
    send(master, "  return x * x;\n");
    expect(master, "... ");
    send(master, "}\n");
    expect(master, ">>> ");
    send(master, "square(n)\n");
    expect(master, "36");
    expect(master, ">>> ");
    send(master, "throw \"oops\";\n");
    expect(master, "Runtime error: uncaught exception: oops");
    expect(master, ">>> ");
    send(master, "square(n) + 1\n");
    expect(master, "37");
    expect(master, ">>> ");
    send(master, "@exit(4);\n");
    status = finish(master, pid);
    if (status != 4) {
        fprintf(stderr, "@exit(4) ended the session with status %d\n", status);
        failures++;
    }

    snprintf(path, sizeof path, "%s/state/rirered/history", argv[2]);
    history = fopen(path, "r");
    if (history == NULL) {
        fprintf(stderr, "no history file %s\n", path);
        failures++;
    } else {
        size_t n = fread(text, 1, sizeof text - 1, history);
        text[n] = '\0';
        fclose(history);
        /* libedit writes blanks as \040. */
        if (strstr(text, "square(n)") == NULL || strstr(text, "@exit(4);") == NULL) {
            fprintf(stderr, "the history lacks an entry:\n%s\n", text);
            failures++;
        }
    }

    /* Ctrl-C at the prompt loses nothing; during an entry it ends the
    ** session as it ends a program. */
    master = start(argv[1], &pid);
    expect(master, ">>> ");
    send(master, "let kept = 5;\n");
    expect(master, ">>> ");
    send(master, "\x03");
    send(master, "\n");
    expect(master, ">>> ");
    send(master, "kept + 1\n");
    expect(master, "6");
    expect(master, ">>> ");
    send(master, "println(\"spin\" + \"ning\"); while true { }\n");
    /* Interrupted once it runs (an interrupt while it is compiled would
    ** stop the C compiler instead). */
    expect(master, "spinning");
    send(master, "\x03");
    expect(master, "rirered: the session ended: interrupted");
    status = finish(master, pid);
    if (status != 130) {
        fprintf(stderr, "an interrupted entry ended the session with status %d\n", status);
        failures++;
    }

    master = start(argv[1], &pid);
    expect(master, ">>> ");
    send(master, "\x04");
    status = finish(master, pid);
    if (status != 0) {
        fprintf(stderr, "end of input ended the session with status %d\n", status);
        failures++;
    }
    return failures == 0 ? 0 : 1;
}
