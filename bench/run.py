#!/usr/bin/env python3
"""Runs the benchmark workloads side by side in rirered, python3 and lua5.4.

Every workload in bench/workloads is one algorithm written three times:
NAME.zu (built with `rirered build`), NAME.py and, where the language has
what it needs, NAME.lua. A workload that reads standard input has a
generator NAME.gen.py whose output (made once per run of this script) is fed
to every implementation. Each implementation runs several times as a whole
process, in rounds that run every implementation once, so that all of them
meet the same load of a shared machine; the table shows the median wall time, the ratio of rirered's time
to the others', and the peak resident memory of each, and checks that all
implementations printed the same output.

The thread workload is also run with 1, 2, 4 and 8 threads to show how
independent work scales; there too each round runs every thread count, and
the speed-up is the median of the rounds' own ratios.

    python3 bench/run.py                 # everything, 5 runs each
    python3 bench/run.py --runs 3 fib loop
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
WORKLOADS = os.path.join(HERE, "workloads")


DEFAULT_RIRERED = os.path.join(ROOT, "build", "bin", "rirered")


def build_project():
    """Brings the Release build in build/ up to date (configuring it when new),
    so the numbers are those of the tree as it stands."""
    build_dir = os.path.join(ROOT, "build")
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                        "-DRIRERED_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j", str(os.cpu_count() or 2)],
                   check=True, stdout=subprocess.DEVNULL)


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("names", nargs="*", help="workloads to run (default: all)")
    p.add_argument("--runs", type=int, default=5, help="runs per implementation")
    p.add_argument("--rirered", default=DEFAULT_RIRERED,
                   help="the rirered command (default: build/bin/rirered, built first)")
    p.add_argument("--out", default=os.path.join(ROOT, "build", "bench-programs"),
                   help="where built programs and generated inputs go")
    p.add_argument("--no-lua", action="store_true", help="skip lua5.4")
    p.add_argument("--no-scaling", action="store_true", help="skip the thread scaling run")
    return p.parse_args()


def ensure_lua():
    """lua5.4, installed with apt when missing; None when it cannot be had."""
    found = shutil.which("lua5.4")
    if found:
        return found
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    print("lua5.4 is missing: installing it with apt-get", file=sys.stderr)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    for cmd in (sudo + ["apt-get", "update"], sudo + ["apt-get", "install", "-y", "lua5.4"]):
        if subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, env=env).returncode != 0:
            print("could not install lua5.4; going on without it", file=sys.stderr)
            return None
    return shutil.which("lua5.4")


def run_once(measure_exe, argv, stdin_path):
    """(seconds, peak RSS in KiB, stdout bytes, exit status) of one whole process,
    timed and measured by the small measure helper (see measure.c)."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    try:
        proc = subprocess.run([measure_exe] + argv, stdin=stdin, capture_output=True)
    finally:
        if stdin_path:
            stdin.close()
    last = proc.stderr.decode(errors="replace").strip().splitlines()[-1:] or ["0 0"]
    seconds, rss = last[0].split()[:2]
    return float(seconds), int(rss), proc.stdout, proc.returncode


def summarise(samples):
    """Median time, largest peak RSS, the output of the first run and whether all
    runs exited 0 with the same output, from (seconds, rss, out, code) samples."""
    outputs = [out for _, _, out, _ in samples]
    ok = all(code == 0 for _, _, _, code in samples) and all(o == outputs[0] for o in outputs)
    return {"time": statistics.median(t for t, _, _, _ in samples),
            "rss": max(rss for _, rss, _, _ in samples), "out": outputs[0], "ok": ok,
            "times": [t for t, _, _, _ in samples]}


def measure_together(commands, stdin_path, runs):
    """Runs every command once per round, [runs] rounds, so that each round's
    commands meet the same load on a shared machine and their ratios stay
    comparable; returns each command's summary, by name."""
    samples = {name: [] for name, _ in commands}
    for _ in range(runs):
        for name, argv in commands:
            samples[name].append(run_once(MEASURE, argv, stdin_path))
    return {name: summarise(s) for name, s in samples.items()}


MEASURE = None


def build_measure(out_dir):
    """Compiles measure.c once into the output folder."""
    exe = os.path.join(out_dir, "measure")
    source = os.path.join(HERE, "measure.c")
    if not os.path.exists(exe) or os.path.getmtime(exe) < os.path.getmtime(source):
        cc = os.environ.get("CC", "cc")
        subprocess.run([cc, "-O2", "-o", exe, source], check=True)
    return exe


def build(rirered, source, exe):
    result = subprocess.run([rirered, "build", source, "-o", exe], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"rirered build {source} failed:\n{result.stdout}{result.stderr}")


def make_input(name, out_dir):
    gen = os.path.join(WORKLOADS, name + ".gen.py")
    if not os.path.exists(gen):
        return None
    path = os.path.join(out_dir, name + ".input")
    with open(path, "wb") as f:
        subprocess.run([sys.executable, gen], stdout=f, check=True)
    return path


def workload_names(selected):
    names = sorted(f[:-3] for f in os.listdir(WORKLOADS) if f.endswith(".zu"))
    if selected:
        unknown = [n for n in selected if n not in names]
        if unknown:
            sys.exit("unknown workloads: " + ", ".join(unknown))
        names = [n for n in names if n in selected]
    return names


def gc_link_args():
    """The collector as `rirered build` links a program: the archive the
    Release build found, where there is one, else the shared library."""
    try:
        with open(os.path.join(ROOT, "build", "CMakeCache.txt")) as cache:
            for line in cache:
                if line.startswith("RIRERED_GC_ARCHIVE:"):
                    path = line.split("=", 1)[1].strip()
                    if os.path.isfile(path):
                        return [path]
    except OSError:
        pass
    return ["-lgc"]


def build_host_c(name, out_dir):
    """NAME.c, a program written against the header by hand, linked with the
    static library of the Release build as translated programs are; None
    when the workload has none."""
    source = os.path.join(WORKLOADS, name + ".c")
    if not os.path.exists(source):
        return None
    exe = os.path.join(out_dir, name + "_c")
    cc = os.environ.get("CC", "cc")
    subprocess.run([cc, "-O2", "-I", os.path.join(ROOT, "include"), source,
                    os.path.join(ROOT, "build", "librirered.a")] + gc_link_args() +
                   ["-lstdc++", "-lpthread", "-lm", "-ldl", "-o", exe], check=True)
    return exe


def implementations(name, exe, lua, host_c):
    impls = [("rirered", [exe]), ("python3", [sys.executable, os.path.join(WORKLOADS, name + ".py")])]
    if host_c:
        impls.append(("host C", [host_c]))
    lua_source = os.path.join(WORKLOADS, name + ".lua")
    if lua and os.path.exists(lua_source):
        impls.append(("lua5.4", [lua, lua_source]))
    return impls


def fmt_ratio(a, b):
    return f"{a / b:6.2f}x" if b > 0 else "    n/a"


def report_row(name, results):
    r = results["rirered"]
    py = results.get("python3")
    lua = results.get("lua5.4")
    outputs = {k: v["out"] for k, v in results.items()}
    agree = all(o == outputs["rirered"] for o in outputs.values()) and all(v["ok"] for v in results.values())
    cols = [f"{name:<12}", f"{r['time']:8.3f}", f"{py['time']:8.3f}",
            f"{lua['time']:8.3f}" if lua else "     n/a",
            fmt_ratio(r["time"], py["time"]), fmt_ratio(r["time"], lua["time"]) if lua else "    n/a",
            f"{r['rss'] / 1024:8.1f}", f"{py['rss'] / 1024:8.1f}",
            f"{lua['rss'] / 1024:8.1f}" if lua else "     n/a",
            f"{results['host C']['time']:8.3f}" if "host C" in results else "     n/a",
            fmt_ratio(results["host C"]["time"], py["time"]) if "host C" in results else "    n/a",
            "ok" if agree else "OUTPUTS DIFFER"]
    print("  ".join(cols), flush=True)
    if not agree:
        for k, v in results.items():
            print(f"    {k}: exit ok={v['ok']} output={v['out'][:200]!r}")
    return agree


# The total of loop iterations for the speed-up table: four times the
# workload's default, so that with 8 threads each still works for about a
# tenth of a second and the start of the process and of the threads weigh
# little beside the work.
SCALING_WORK = 16000000


def scaling(exe, runs):
    """Thread workload with 1, 2, 4 and 8 threads: time and speed-up over one
    thread. Each round runs all four counts one after another and the speed-up
    is the median of the rounds' own ratios, so that a change of the machine's
    load between rounds does not show as a change of speed-up."""
    print(f"\nthreads: the same total work ({SCALING_WORK:,} iterations) split over N threads")
    print(f"{'N':>3}  {'seconds':>8}  {'speed-up':>8}  {'0.6 x N':>8}")
    counts = (1, 2, 4, 8)
    results = measure_together([(n, [exe, str(n), str(SCALING_WORK)]) for n in counts], None, runs)
    one = results[1]["times"]
    for n in counts:
        ups = [a / b for a, b in zip(one, results[n]["times"])]
        print(f"{n:>3}  {results[n]['time']:8.3f}  {statistics.median(ups):8.2f}  {0.6 * n:8.2f}", flush=True)


def main():
    args = parse_args()
    if args.rirered == DEFAULT_RIRERED:
        build_project()
    if not os.path.exists(args.rirered):
        sys.exit(f"{args.rirered} not found")
    os.makedirs(args.out, exist_ok=True)
    global MEASURE
    MEASURE = build_measure(args.out)
    lua = None if args.no_lua else ensure_lua()
    print(f"{time.strftime('%Y-%m-%d')}, median of {args.runs} runs, whole processes; "
          "times in seconds, peak RSS in MiB; ratio = rirered / other")
    print("  ".join([f"{'workload':<12}", f"{'rirered':>8}", f"{'python3':>8}", f"{'lua5.4':>8}",
                     f"{'r/py':>7}", f"{'r/lua':>7}", f"{'rss r':>8}", f"{'rss py':>8}",
                     f"{'rss lua':>8}", f"{'host C':>8}", f"{'c/py':>7}", "outputs"]))
    all_agree = True
    names = workload_names(args.names)
    for name in names:
        exe = os.path.join(args.out, name)
        build(args.rirered, os.path.join(WORKLOADS, name + ".zu"), exe)
        stdin_path = make_input(name, args.out)
        host_c = build_host_c(name, args.out)
        results = measure_together(implementations(name, exe, lua, host_c), stdin_path, args.runs)
        all_agree = report_row(name, results) and all_agree
    if "threads" in names and not args.no_scaling:
        scaling(os.path.join(args.out, "threads"), args.runs)
    return 0 if all_agree else 1


if __name__ == "__main__":
    sys.exit(main())
