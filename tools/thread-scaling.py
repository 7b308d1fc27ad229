#!/usr/bin/env python3
"""Whole-process time of kurbo-render by thread count, for the views V1, V2 and V3.

tools/thread-scaling.py [--render build/src/cli/kurbo-render] [--rounds 15]
    [--sizes 16x12,1920x1080] [--threads 1,2,4,8,15] [--views V1,V2,V3] [--cpus 0,1]

Every round starts each configuration once, in a new random order, so that a change of load
on the machine falls on all of them alike; a statistic of the rounds (the median, or on a
machine that others share the lower quartile, which other people's load disturbs less) is
reported, as the ratio of the default thread count (no --threads) to the best of the counts
tried. The processes are
started with posix_spawn, so the harness adds little to the time of the small pictures.
"""
import argparse
import os
import random
import statistics
import sys
import tempfile
import time

VIEWS = {
    # name: (RealMin, RealMax, ImagMax, depth)
    "V1": (-2.0, 1.2, 0.9, 100),
    "V2": (-0.743643887037151 - 5e-6, -0.743643887037151 + 5e-6,
           0.131825904205330 + 1e-5 * 1080 / 1920 / 2, 5000),
    "V3": (-0.3, -0.1, 0.05, 32766),
}


def write_view(folder, name):
    real_min, real_max, imag_max, depth = VIEWS[name]
    path = os.path.join(folder, name + ".kbo")
    with open(path, "w", newline="") as f:
        f.write("%r,%r\r\n%r,%r\r\n%d\r\n3,10\r\n" % (real_min, real_max, 0.0, imag_max, depth))
    return path


def statistic(name, values):
    if name == "median":
        return statistics.median(values)
    if name == "quartile":
        return statistics.quantiles(values, n=4)[0]
    return min(values)


def run_once(argv, cpus):
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ)
    _, status = os.waitpid(pid, 0)
    took = time.perf_counter() - start
    if status != 0:
        sys.exit("failed: " + " ".join(argv))
    return took


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", default="build/src/cli/kurbo-render")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--sizes", default="16x12,160x120,640x480,1920x1080,3840x2160,7680x4320")
    parser.add_argument("--threads", default="1,2,3,4,6,8,11,15")
    parser.add_argument("--views", default="V1,V2,V3")
    parser.add_argument("--cpus", default="", help="pin to these CPUs, e.g. 0,1")
    parser.add_argument("--stat", default="median", choices=["median", "quartile", "min"])
    parser.add_argument("--out", default="/dev/shm/kurbo-thread-scaling.bmp")
    args = parser.parse_args()
    if args.cpus:
        os.sched_setaffinity(0, {int(c) for c in args.cpus.split(",")})
    render = os.path.abspath(args.render)
    counts = [int(t) for t in args.threads.split(",")]
    folder = tempfile.mkdtemp()
    print("%s of %d rounds" % (args.stat, args.rounds))
    print("%-4s %-10s %9s %9s %5s  %s" % ("view", "size", "default", "best", "at", "ratio"))
    print("(times and the best count by the statistic chosen; the ratio by each statistic)")
    worst = 0.0
    for view in args.views.split(","):
        kbo = write_view(folder, view)
        for size in args.sizes.split(","):
            base = [render, kbo, "--size", size, "-o", args.out]
            configs = {None: base}
            for n in counts:
                configs[n] = base + ["--threads", str(n)]
            times = {key: [] for key in configs}
            run_once(base, args.cpus)  # warm the caches
            for _ in range(args.rounds):
                keys = list(configs)
                random.shuffle(keys)
                for key in keys:
                    times[key].append(run_once(configs[key], args.cpus))
            ratios = []
            for stat in ("min", "quartile", "median"):
                m = {key: statistic(stat, v) for key, v in times.items()}
                best_n = min(counts, key=lambda n: m[n])
                ratios.append(m[None] / min(m[best_n], m[None]))
                if stat == args.stat:
                    med, best_key = m, best_n
            ratio = ratios[("min", "quartile", "median").index(args.stat)]
            worst = max(worst, ratio)
            detail = " ".join("%d:%.2f" % (n, med[n] * 1e3) for n in counts)
            print("%-4s %-10s %7.2fms %7.2fms %5d  %.3f  (min %.3f q1 %.3f med %.3f)  [%s]" %
                  (view, size, med[None] * 1e3, med[best_key] * 1e3, best_key, ratio,
                   ratios[0], ratios[1], ratios[2], detail), flush=True)
    os.unlink(args.out)
    print("worst ratio %.3f" % worst)


if __name__ == "__main__":
    main()
