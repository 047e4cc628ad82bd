#!/usr/bin/env python3
"""Times many small files converted into one folder, beside cp doing the same.

    bench/many_files.py --zet build-bench/zet [--counts 5000,10000,20000] [--rounds 2]
                        [--markdown FILE]

Each output name must be new in any case, so each run of zet checks the folder
it writes into: a check that read the whole folder would make the total time
grow with the square of the number of files. For each count, one bash loop
copies the files one by one into an empty folder with cp, another converts them
with zet t=dos_unix into another empty folder; the rounds alternate the two.
Printed: the time of each loop (wall and CPU, user + sys of the loop and its
children) and zet's ratio to cp, the median over the rounds; then, in each
folder, what a lookup of a name that is not there costs against a listing
per entry.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import tempfile
import time

LOOPS = {
    "cp": 'for f in *.txt; do cp -- "$f" "$out/$f" || exit 1; done',
    "zet": 'for f in *.txt; do "$zet" t=dos_unix -v "i=$f" "o=$out/$f" || exit 1; done',
}


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed_loop(tool, source, out, zet):
    """Wall and CPU seconds of one loop writing into the empty folder out."""
    env = dict(os.environ, out=out, zet=zet)
    cpu, wall = children_cpu(), time.perf_counter()
    subprocess.run(["bash", "-c", LOOPS[tool]], cwd=source, env=env, check=True)
    return time.perf_counter() - wall, children_cpu() - cpu


def lookup_against_listing(folder, count):
    """Microseconds of a lookup of a name that is not there, of a listing per
    entry, and their ratio, in a folder of count files: the two ways of the
    check in any case (io/files_posix.cpp weighs them by this ratio)."""
    listings = 20
    start = time.perf_counter()
    for _ in range(listings):
        os.listdir(folder)
    per_entry = (time.perf_counter() - start) / (listings * count)
    lookups = 5000
    start = time.perf_counter()
    for i in range(lookups):
        try:
            os.lstat(os.path.join(folder, f"FILE{i:05d}.Txt"))
        except FileNotFoundError:
            pass
    per_lookup = (time.perf_counter() - start) / lookups
    return per_lookup * 1e6, per_entry * 1e6, per_lookup / per_entry


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zet", required=True)
    parser.add_argument("--counts", default="5000,10000,20000")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--markdown", metavar="FILE", help="append the table to FILE")
    args = parser.parse_args()
    zet = os.path.abspath(args.zet)
    counts = [int(count) for count in args.counts.split(",")]
    folder = tempfile.mkdtemp(prefix="zet-many-")
    rows = []
    lookups = []
    try:
        print(f"{'files':>7}{'cp wall':>9}{'zet wall':>10}{'wall ratio':>12}"
              f"{'cp cpu':>8}{'zet cpu':>9}{'cpu ratio':>11}")
        for count in counts:
            source = os.path.join(folder, f"in{count}")
            os.mkdir(source)
            for i in range(count):
                with open(os.path.join(source, f"file{i:05d}.txt"), "wb") as f:
                    f.write(b"line one\r\nline two\r\n")
            walls = {"cp": [], "zet": []}
            cpus = {"cp": [], "zet": []}
            for round_number in range(args.rounds):
                order = ("cp", "zet") if round_number % 2 == 0 else ("zet", "cp")
                for tool in order:
                    out = os.path.join(folder, f"out-{tool}")
                    os.mkdir(out)
                    wall, cpu = timed_loop(tool, source, out, zet)
                    walls[tool].append(wall)
                    cpus[tool].append(cpu)
                    shutil.rmtree(out)
            wall_ratio = statistics.median(z / c for z, c in zip(walls["zet"], walls["cp"]))
            cpu_ratio = statistics.median(z / c for z, c in zip(cpus["zet"], cpus["cp"]))
            row = (count, statistics.median(walls["cp"]), statistics.median(walls["zet"]), wall_ratio,
                   statistics.median(cpus["cp"]), statistics.median(cpus["zet"]), cpu_ratio)
            rows.append(row)
            print(f"{row[0]:>7}{row[1]:>9.1f}{row[2]:>10.1f}{row[3]:>12.2f}"
                  f"{row[4]:>8.1f}{row[5]:>9.1f}{row[6]:>11.2f}", flush=True)
            lookup, entry, ratio = lookup_against_listing(source, count)
            lookups.append((count, lookup, entry, ratio))
            shutil.rmtree(source)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"\n{'files':>7}{'lookup us':>11}{'entry us':>10}{'lookup/entry':>14}")
    for count, lookup, entry, ratio in lookups:
        print(f"{count:>7}{lookup:>11.2f}{entry:>10.3f}{ratio:>14.1f}")
    if args.markdown:
        with open(args.markdown, "a") as f:
            f.write("\n| files | cp wall s | zet wall s | zet/cp wall | cp CPU s | zet CPU s | zet/cp CPU |\n"
                    "|---:|---:|---:|---:|---:|---:|---:|\n")
            for row in rows:
                f.write(f"| {row[0]} | {row[1]:.1f} | {row[2]:.1f} | {row[3]:.2f} | {row[4]:.1f} "
                        f"| {row[5]:.1f} | {row[6]:.2f} |\n")
            f.write("\n| files | lookup of a missing name, us | listing, us per entry | lookup/entry |\n"
                    "|---:|---:|---:|---:|\n")
            for count, lookup, entry, ratio in lookups:
                f.write(f"| {count} | {lookup:.2f} | {entry:.3f} | {ratio:.1f} |\n")


if __name__ == "__main__":
    main()
