#!/usr/bin/env python3
"""Checks that zet's memory stays flat and its time linear as the input grows.

    bench/run.sh --scaling          (or: bench/scaling.py --zet build-bench/zet)

Makes every benchmark input at 10 MB, then 100 MB and 1 GB copies by repeating
it, and runs each transformation on all three: peak memory (GNU time) must be
the same within 10% (or 256 KiB, a few pages of the resident set, for a small
static binary), and 1 GB must take about ten times as long as 100 MB.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import bench


def grow(folder, name, factor, suffix):
    """name repeated factor times into name + suffix."""
    with open(os.path.join(folder, name), "rb") as f:
        data = f.read()
    with open(os.path.join(folder, name + suffix), "wb") as f:
        for _ in range(factor):
            f.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zet", required=True)
    parser.add_argument("--only", default="")
    parser.add_argument("--markdown", metavar="FILE", help="append the table to FILE")
    args = parser.parse_args()
    only = set(filter(None, args.only.split(",")))
    zet = os.path.abspath(args.zet)
    folder = tempfile.mkdtemp(prefix="zet-scaling-")
    failed = False
    rows = []
    try:
        subprocess.run([sys.executable, bench.__file__, "--make-inputs", folder, "--mb", "10",
                        "--zet", zet], check=True)
        subprocess.run(f"{zet} t=encode -v random.bin random.uu", shell=True, cwd=folder,
                       check=True)
        names = sorted({case[1] for case in bench.CASES if os.path.exists(os.path.join(folder, case[1]))})
        for name in names:
            if name == "random.uu":
                continue
            grow(folder, name, 10, ".100")
            grow(folder, name, 100, ".1000")
        for suffix in (".100", ".1000"):
            subprocess.run(f"{zet} t=encode -v random.bin{suffix} random.uu{suffix}", shell=True,
                           cwd=folder, check=True)
        print(f"{'transformation':<15}{'input':<12}{'peak 10MB':>11}{'peak 1GB':>10}"
              f"{'t(1GB)/t(100MB)':>17}")
        for name, stdin_name, zet_args, *_ in bench.CASES:
            if only and name not in only:
                continue
            # The small inputs are there for slow peers; at a twentieth of the
            # size the start of a process outweighs the work.
            if stdin_name.startswith("small."):
                continue
            command = f"{zet} {zet_args}"
            small = bench.peak_kib(command, folder, stdin_name)
            large = bench.peak_kib(command, folder, stdin_name + ".1000")
            t100, _ = bench.best(command, folder, stdin_name + ".100", 1)
            t1000, _ = bench.best(command, folder, stdin_name + ".1000", 1)
            flat = small != "-" and int(large) <= max(1.10 * int(small), int(small) + 256)
            ratio = t1000 / t100 if t100 and t1000 else 0.0
            linear = 6 <= ratio <= 14
            failed = failed or not flat or not linear
            rows.append((name, stdin_name, small, large, f"{ratio:.1f}"))
            print(f"{name:<15}{stdin_name:<12}{small:>11}{large:>10}{ratio:>17.1f}"
                  f"{'' if flat and linear else '   <- not flat or not linear'}", flush=True)
    finally:
        shutil.rmtree(folder)
    if args.markdown:
        with open(args.markdown, "a") as f:
            f.write("\n## Memory and time as the input grows\n\n"
                    "Made by `bench/run.sh --scaling`: each input at 10 MB, and repeated to 100 MB "
                    "and 1 GB. Peak memory is zet's resident set (GNU time); the last column is the "
                    "time on 1 GB over the time on 100 MB, from one run each.\n\n"
                    "| transformation | input | peak KiB, 10 MB | peak KiB, 1 GB | t(1 GB) / t(100 MB) |\n"
                    "|---|---|---:|---:|---:|\n")
            for row in rows:
                f.write("| " + " | ".join(row) + " |\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
