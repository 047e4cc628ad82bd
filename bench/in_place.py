#!/usr/bin/env python3
"""Times zet --in-place beside dos2unix, side by side in one run.

  bench/in_place.py --zet build-bench/zet [--zet-fsync OTHER] [--files 10000]
                    [--big-mb 1024] [--runs 5] [--ext4 DIR] [--markdown FILE]

Many files: --files DOS text files of 4 KB converted in place by one zet run
and by one dos2unix run (dos2unix -q, which converts in place), each on a fresh
copy, on tmpfs (/dev/shm) and on ext4. One big file: zet --in-place against a
plain zet i=big o=new of the same file. Prints the median wall and CPU (user +
sys) times of --runs runs and their ratios. --zet-fsync names a build that
flushes each file by itself, for the comparison with one flush per group.
On ext4 the folder is DIR, or else a loop-mounted ext4 image of its own (root
only), where the flush to disk waits for the run's own files alone.
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def dos_text(size):
    line = b"The quick brown fox jumps over the lazy dog, 0123456789.\r\n"
    return (line * (size // len(line) + 1))[:size - 2] + b"\r\n"


def fs_type(path):
    return subprocess.run(["stat", "-f", "-c", "%T", path], capture_output=True, text=True).stdout.strip()


def timed(command, cwd):
    """Wall and CPU seconds of one run of command."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"{command[0]} failed with {done.returncode}: {done.stderr.decode()[:300]}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def fresh_copy(pristine, work):
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(pristine, work)
    os.sync()  # the copy's own writes are not the run's to flush


def measure(commands, pristine, work, runs, check):
    """{label: (median wall, median cpu)}, the commands taking turns."""
    walls = {label: [] for label in commands}
    cpus = {label: [] for label in commands}
    for _ in range(runs):
        for label, command in commands.items():
            fresh_copy(pristine, work)
            wall, cpu = timed(command(work), work)
            check(work)
            walls[label].append(wall)
            cpus[label].append(cpu)
    return {label: (statistics.median(walls[label]), statistics.median(cpus[label])) for label in commands}


def many_files(base, args, table):
    pristine = os.path.join(base, "pristine")
    os.mkdir(pristine)
    names = [f"f{i:05d}.txt" for i in range(args.files)]
    text = dos_text(4096)
    for name in names:
        with open(os.path.join(pristine, name), "wb") as f:
            f.write(text)
    converted = text.replace(b"\r\n", b"\n")

    def check(work):
        for name in (names[0], names[-1]):
            with open(os.path.join(work, name), "rb") as f:
                if f.read() != converted:
                    sys.exit(f"{name} was not converted")

    commands = {
        "dos2unix": lambda work: ["dos2unix", "-q"] + names,
        "zet --in-place": lambda work: [args.zet, "--in-place", "t=dos_unix", "-v"] + names,
    }
    if args.zet_fsync:
        commands["zet --in-place, fsync per file"] = (
            lambda work: [args.zet_fsync, "--in-place", "t=dos_unix", "-v"] + names)
    results = measure(commands, pristine, os.path.join(base, "work"), args.runs, check)
    shutil.rmtree(pristine)
    reference = results["dos2unix"]
    for label, (wall, cpu) in results.items():
        table.append((f"{args.files} files of 4 KB", fs_type(base), label, wall, cpu,
                      wall / reference[0], cpu / reference[1]))


def big_file(base, args, table):
    pristine = os.path.join(base, "pristine")
    os.mkdir(pristine)
    block = dos_text(1 << 20)
    with open(os.path.join(pristine, "big.txt"), "wb") as f:
        for _ in range(args.big_mb):
            f.write(block)

    def check(work):
        with open(os.path.join(work, "big.txt"), "rb") as f:
            if b"\r" in f.read(1 << 20):
                sys.exit("big.txt was not converted")

    # A replacement also frees the old file's blocks, and a safe one flushes
    # the new file first: the plain run with each of those, for comparison.
    plain = f'"{args.zet}" t=dos_unix -v i=big.txt o=new.txt'
    commands = {
        "zet i=big o=new": lambda work: [args.zet, "t=dos_unix", "-v", "i=big.txt", "o=new.txt"],
        "zet i=big o=new && mv new big": lambda work: ["sh", "-c", plain + " && mv new.txt big.txt"],
        "zet i=big o=new && sync && mv new big":
            lambda work: ["sh", "-c", plain + " && sync new.txt && mv new.txt big.txt"],
        "zet --in-place": lambda work: [args.zet, "--in-place", "t=dos_unix", "-v", "big.txt"],
    }

    def check_either(work):
        if os.path.exists(os.path.join(work, "new.txt")):
            os.replace(os.path.join(work, "new.txt"), os.path.join(work, "big.txt"))
        check(work)

    results = measure(commands, pristine, os.path.join(base, "work"), args.runs, check_either)
    shutil.rmtree(pristine)
    reference = results["zet i=big o=new"]
    for label, (wall, cpu) in results.items():
        table.append((f"one file of {args.big_mb} MB", fs_type(base), label, wall, cpu,
                      wall / reference[0], cpu / reference[1]))


def ext4_folder(args, stack):
    if args.ext4:
        return tempfile.mkdtemp(dir=args.ext4)
    if os.geteuid() != 0:
        sys.exit("no ext4 folder: give one with --ext4 DIR")
    image = tempfile.mkdtemp(prefix="zet-ext4-", dir=os.path.dirname(os.path.abspath(args.zet)))
    size_mb = max(512, 3 * args.big_mb)
    subprocess.run(["truncate", "-s", f"{size_mb}M", f"{image}.img"], check=True)
    subprocess.run(["mkfs.ext4", "-q", f"{image}.img"], check=True)
    subprocess.run(["mount", "-o", "loop", f"{image}.img", image], check=True)
    stack.append(lambda: (subprocess.run(["umount", image]), os.remove(f"{image}.img"), os.rmdir(image)))
    return image


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zet", required=True)
    parser.add_argument("--zet-fsync")
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--big-mb", type=int, default=1024)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--ext4")
    parser.add_argument("--markdown")
    parser.add_argument("--only", choices=["files", "big"])
    args = parser.parse_args()
    args.zet = os.path.abspath(args.zet)
    if args.zet_fsync:
        args.zet_fsync = os.path.abspath(args.zet_fsync)
    if not shutil.which("dos2unix"):
        sys.exit("dos2unix is not installed")
    table, cleanups = [], []
    try:
        for folder in (tempfile.mkdtemp(dir="/dev/shm", prefix="zet-in-place-"), ext4_folder(args, cleanups)):
            try:
                if args.only in (None, "files"):
                    many_files(folder, args, table)
                if args.only in (None, "big"):
                    big_file(folder, args, table)
            finally:
                shutil.rmtree(folder, ignore_errors=True)
    finally:
        for cleanup in cleanups:
            cleanup()
    lines = ["| Input | File system | Command | Wall s | CPU s | Wall ratio | CPU ratio |",
             "|---|---|---|---|---|---|---|"]
    for name, fs, label, wall, cpu, wall_ratio, cpu_ratio in table:
        lines.append(f"| {name} | {fs} | {label} | {wall:.3f} | {cpu:.3f} | {wall_ratio:.2f} | {cpu_ratio:.2f} |")
    print("\n".join(lines))
    print("Ratios: to dos2unix for the many files, to zet i=big o=new for the big file "
          f"(median of {args.runs} runs, each on a fresh copy).")
    if args.markdown:
        with open(args.markdown, "a") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
