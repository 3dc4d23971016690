#!/usr/bin/env python3
"""Shows how the collector spends a workload's memory and time.

Runs each named workload of bench/workloads (NAME.zu, built with `rirered
build` as run.py builds it) once with the collector's statistics on
(GC_PRINT_STATS) and once under the measure helper, and prints for each:
how many collections ran and how long they took in all, the bytes they
reclaimed (the garbage the program made), what the last one found alive
(scanned and pointer-free bytes), the largest heap and the peak resident
memory. The peak is the heap at its largest plus the collector's own
tables and the program's code and stacks; the heap at its largest is what
was alive at some collection plus what the program allocated before the
next one, so the columns show which of the two to make smaller.

    python3 bench/collections.py trees recursion list fib
"""
import argparse
import os
import re
import subprocess
import sys

import run

COLLECTION = re.compile(r"^GC #\d+ freed (-?\d+) bytes, heap (\d+) KiB")
IN_USE = re.compile(r"^In-use heap: \d+% \((\d+) KiB pointers \+ (\d+) KiB other\)")
TOOK = re.compile(r"^Complete collection took (\d+) ms (\d+) ns")


def parse_stats(text):
    """Totals of the collector's statistics printed on standard error."""
    stats = {"collections": 0, "ms": 0.0, "reclaimed": 0, "heap": 0, "pointers": 0, "other": 0}
    for line in text.splitlines():
        m = COLLECTION.match(line)
        if m:
            stats["collections"] += 1
            stats["reclaimed"] += max(int(m.group(1)), 0)
            stats["heap"] = max(stats["heap"], int(m.group(2)))
            continue
        m = IN_USE.match(line)
        if m:
            stats["pointers"], stats["other"] = int(m.group(1)), int(m.group(2))
            continue
        m = TOOK.match(line)
        if m:
            stats["ms"] += int(m.group(1)) + int(m.group(2)) / 1e6
    return stats


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("names", nargs="+", help="workloads to run")
    p.add_argument("--rirered", default=run.DEFAULT_RIRERED,
                   help="the rirered command (default: build/bin/rirered, built first)")
    p.add_argument("--out", default=os.path.join(run.ROOT, "build", "bench-programs"),
                   help="where built programs and generated inputs go")
    args = p.parse_args()
    if args.rirered == run.DEFAULT_RIRERED:
        run.build_project()
    os.makedirs(args.out, exist_ok=True)
    measure = run.build_measure(args.out)
    print(f"{'workload':<12} {'GCs':>5} {'GC ms':>7} {'reclaimed MiB':>14} {'live MiB':>9} "
          f"{'scanned':>8} {'ptr-free':>8} {'heap MiB':>9} {'peak RSS MiB':>13}")
    for name in args.names:
        source = os.path.join(run.WORKLOADS, name + ".zu")
        if not os.path.exists(source):
            sys.exit(f"no workload {name}")
        exe = os.path.join(args.out, name + "-rirered")
        run.build(args.rirered, source, exe)
        stdin_path = run.make_input(name, args.out)
        stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
        try:
            proc = subprocess.run([exe], stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  env=dict(os.environ, GC_PRINT_STATS="1"))
        finally:
            if stdin_path:
                stdin.close()
        s = parse_stats(proc.stderr.decode(errors="replace"))
        _, rss, _, _ = run.run_once(measure, [exe], stdin_path)
        mib = 1024.0
        print(f"{name:<12} {s['collections']:>5} {s['ms']:>7.1f} {s['reclaimed'] / 2**20:>14.1f} "
              f"{(s['pointers'] + s['other']) / mib:>9.1f} {s['pointers'] / mib:>8.1f} {s['other'] / mib:>8.1f} "
              f"{s['heap'] / mib:>9.1f} {rss / mib:>13.1f}")


if __name__ == "__main__":
    main()
