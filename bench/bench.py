#!/usr/bin/env python3
"""Times every zet transformation beside cat, dd and the best peer tool, in one run.

    bench/run.sh [--mb 50] [--runs 21] [--only dos_unix,nulls,small] [--portable]
                 [--markdown docs/benchmarks.md]

Each case runs in rounds; each round runs `cat f | cat`, zet writing into cat,
`dd bs=64K | cat` and, in the first rounds, the peer tool and the usual
one-liners, in shuffled order, so that a change in the load of the machine
falls on all of them alike. Two ratios come from each round: the wall time of
zet's pipeline over that of `cat f | cat`, and zet's CPU time (user + system)
over that of the cat that reads the file. Prints their medians and quartiles
over the rounds, zet's peak memory, and last the same for many runs on a 4 KB
file. --compare times a second build in the same rounds (run.sh --portable: the
build without SSE2). --markdown also writes the table, with the machine, the
load and the file system of the inputs, to a file.
"""
import argparse
import datetime
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WORDS = ("the of and to in is that for it as was with be by on not he this are or his from at "
         "which but have an they you were her she there been one all we their has would when what "
         "caf\xe9 na\xefve r\xe9sum\xe9 \xfcber stra\xdfe se\xf1or fa\xe7ade co\xf6perate 50\xb0 \xbd "
         "conversion filter DOS UNIX byte-exact").split()


def text_chunk(rng, size, tabs=False, indent=False):
    """About size bytes of ISO 8859-1 prose in lines of 0 to 110 characters."""
    lines, total = [], 0
    while total < size:
        n = rng.choice((0, 3, 8, 12, 14, 16, 18, 20))
        words = [rng.choice(WORDS) for _ in range(n)]
        sep = "\t" if tabs and rng.random() < 0.3 else " "
        line = sep.join(words)
        if indent:
            line = rng.choice(("", "  ", "\t", "    ")) + line + rng.choice(("", " ", "  \t"))
        lines.append(line)
        total += len(line) + 1
    return ("\n".join(lines) + "\n").encode("latin-1")


def repeat_to(chunk, size):
    return (chunk * (size // len(chunk) + 1))[:size]


def man_chunk(rng, size):
    """Man-page text: bold as c BS c, underlining as _ BS c, tabs and form feeds."""
    out, total = [], 0
    while total < size:
        words = [rng.choice(WORDS[:40]).encode() for _ in range(rng.randrange(0, 12))]
        parts = []
        for w in words:
            kind = rng.random()
            if kind < 0.15:
                w = b"".join(bytes([c, 8, c]) for c in w)
            elif kind < 0.25:
                w = b"".join(bytes([95, 8, c]) for c in w)
            parts.append(w)
        line = b"       " + b" ".join(parts) + (b"\tx" if rng.random() < 0.1 else b"")
        if rng.random() < 0.01:
            line = b"\x0c"
        out.append(line)
        total += len(line) + 1
    return b"\n".join(out) + b"\n"


def html_chunk(rng, size):
    """Sections of a documentation page: wrapped paragraphs with inline markup,
    links and entities, link lists (some nested and numbered), tables,
    preformatted examples, images and rules. A tag per 20 bytes, a link per 100
    and an entity per 130, where the pages under /usr/share/doc have a tag per
    24, a link per 280 and an entity per 1000: render_tag, the footnote list
    and the entity decoder carry more than their usual weight."""
    entities = ("&amp;", "&lt;tag&gt;", "&eacute;", "&nbsp;", "&#233;", "&copy;", "&quot;", "&mdash;")

    def phrase(lo, hi):
        return " ".join(rng.choice(WORDS) for _ in range(rng.randrange(lo, hi)))

    def inline(k):
        kind = rng.random()
        if kind < 0.30:
            return f'<a href="page{k % 97}.html#s{k}">{phrase(1, 4)}</a>'
        if kind < 0.40:
            return f"<code>{rng.choice(WORDS)}</code>"
        if kind < 0.50:
            return f"<em>{phrase(1, 3)}</em>"
        if kind < 0.60:
            return f'<span class="term">{rng.choice(WORDS)}</span>'
        return rng.choice(entities)

    def paragraph(k):
        words = []
        for _ in range(rng.randrange(20, 60)):
            words.append(inline(k) if rng.random() < 0.12 else rng.choice(WORDS))
        lines, line = [], ""
        for word in words:
            if len(line) + len(word) > 72:
                lines.append(line)
                line = ""
            line = f"{line} {word}" if line else word
        lines.append(line)
        return "<p>" + "\n".join(lines) + "</p>\n"

    def link_list(k, tag="ul"):
        items = []
        for i in range(rng.randrange(3, 12)):
            item = f'<li><a href="#s{k}-{i}">{phrase(1, 5)}</a> {phrase(0, 8)}'
            if rng.random() < 0.1:
                item += "\n" + link_list(k + 1, "ol")
            items.append(item + "</li>\n")
        return f"<{tag}>\n" + "".join(items) + f"</{tag}>\n"

    parts, total, n = [], 0, 0
    while total < size:
        n += 1
        piece = [f'<h2><a name="s{n}">{n}. {phrase(2, 6)}</a></h2>\n']
        for _ in range(rng.randrange(1, 4)):
            piece.append(paragraph(n))
        if rng.random() < 0.35:
            piece.append(link_list(n, rng.choice(("ul", "ul", "ol", "menu"))))
        if rng.random() < 0.3:
            code = "\n".join(f"  {phrase(1, 6)} &lt;{rng.choice(WORDS)}&gt; &amp;&amp; x"
                             for _ in range(rng.randrange(2, 7)))
            piece.append(f"<pre>\n{code}\n</pre>\n")
        if rng.random() < 0.2:
            rows = "".join(f"<tr><td>{phrase(1, 3)}</td><td>{phrase(1, 4)}</td></tr>\n"
                           for _ in range(rng.randrange(2, 6)))
            piece.append(f'<table border="1">\n{rows}</table>\n')
        if rng.random() < 0.2:
            piece.append(f'<p><img src="fig{n}.png" alt="{phrase(1, 4)}"><br></p>\n')
        if rng.random() < 0.1:
            piece.append("<hr>\n")
        piece = "".join(piece)
        parts.append(piece)
        total += len(piece)
    return "".join(parts).encode("latin-1")


def html_page(rng, size):
    """One well-formed page of about size bytes: the sections of a 4 MB chunk
    repeated whole, so that no tag or list is cut off."""
    body = html_chunk(rng, min(size, 4 << 20))
    return (b"<html><head><title>Bench</title></head><body>\n" + body * max(1, size // len(body)) +
            b"</body></html>\n")


def long_line_inputs(rng, size):
    """One line of size bytes without a line end (text with tabs), and the same
    bytes with every 80th one an LF: lines of 80 bytes."""
    line = repeat_to(text_chunk(rng, 4 << 20, tabs=True, indent=True).replace(b"\n", b" "), size)
    lines = bytearray(line)
    lines[79::80] = b"\n" * len(range(79, size, 80))
    return {"long.txt": line, "long80.txt": bytes(lines)}


def utf16_text(text):
    """Text of the first 256 characters as UTF-16LE: every other byte is NUL."""
    return text.decode("latin-1").encode("utf-16-le")


def c_headers(size):
    """The C headers of this machine joined, up to 4 MB and repeated: short
    lines, many indented, as leading and trailing meet them in source trees."""
    chunk, total = [], 0
    for root, dirs, names in os.walk("/usr/include"):
        dirs.sort()
        for name in sorted(names):
            if name.endswith(".h") and total < 4 << 20:
                with open(os.path.join(root, name), "rb") as f:
                    chunk.append(f.read())
                total += len(chunk[-1])
    if total == 0:  # no headers here: indented lines of about the same kind
        chunk = [b"    int field; /* a member */\n\t\tconst char *name;   \n#define X 1\n"]
    return repeat_to(b"".join(chunk), size)


def speed_inputs(unix, dos, size):
    """UTF-16 text for nulls, C headers for leading and trailing, and a 4 KB
    file for the small-files row."""
    return {
        "utf16.txt": utf16_text(unix[: size // 2]),
        "headers.h": c_headers(size),
        "4k.txt": dos[:4096],
    }


def real_pages(size, root="/usr/share/doc"):
    """The HTML pages of this machine's documentation joined, in name order, and
    repeated to size bytes; empty when there are none. These have a tag per 24
    bytes, a link per 280 and an entity per 1000."""
    names = []
    for folder, _, files in os.walk(root):
        names += [os.path.join(folder, name) for name in files if name.endswith((".html", ".htm"))]
    pages = []
    for name in sorted(names):
        with open(name, "rb") as f:
            pages.append(f.read())
    joined = b"".join(pages)
    return repeat_to(joined, size) if joined else b""


def make_inputs(folder, mb):
    rng = random.Random(1)
    size = mb * 1000 * 1000
    unix = repeat_to(text_chunk(rng, 4 << 20), size)
    files = {
        "unix.txt": unix,
        "dos.txt": unix.replace(b"\n", b"\r\n"),
        "nuls.txt": repeat_to(text_chunk(rng, 1 << 20).replace(b"e", b"\0", 3000), size),
        "latin1.txt": unix,
        "cp437.txt": unix.translate(bytes.maketrans(b"\xe9\xef\xfc\xdf\xf1\xe7\xf6\xb0\xbd",
                                                    b"\x82\x8b\x81\xe1\xa4\x87\x94\xf8\xab")),
        "small.txt": unix[: size // 20],
        "tabs.txt": repeat_to(text_chunk(rng, 4 << 20, tabs=True, indent=True), size),
        "man.txt": repeat_to(man_chunk(rng, 4 << 20), size),
        **long_line_inputs(rng, size * 3 // 5),
        "page.html": html_page(rng, size),
        "random.bin": rng.randbytes(size // 2),
    }
    files.update(speed_inputs(unix, files["dos.txt"], size))
    pages = real_pages(size)
    if pages:
        files["pages.html"] = pages
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def run_once(command, folder, stdin_name, repeat=1):
    """Wall time of command < stdin_name writing into a pipe, and its peak RSS;
    with repeat, of that many runs one after the other.

    The output goes to a pipe, as for a filter in a pipeline: cat to /dev/null
    or to a file copies in the kernel and would be no baseline at all."""
    if not os.path.exists(os.path.join(folder, stdin_name)):
        return None, 0
    script = (f'{command} < {stdin_name} 2>/dev/null | cat > /dev/null; '
              f'exit ${{PIPESTATUS[0]}}')
    if repeat > 1:
        script = (f'for i in $(seq {repeat}); do {command} < {stdin_name} 2>/dev/null | '
                  f'cat > /dev/null; s=${{PIPESTATUS[0]}}; [ $s = 0 ] || exit $s; done')
    timed = ["/usr/bin/env", "bash", "-c", script]
    start = time.perf_counter()
    proc = subprocess.Popen(timed, cwd=folder, stdin=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        return None, 0
    return elapsed, usage.ru_maxrss


def peak_kib(command, folder, stdin_name):
    """Peak resident memory of command alone, from GNU time."""
    if not os.path.exists("/usr/bin/time"):
        return "-"
    memory_file = os.path.join(folder, "peak.txt")
    run_once(f"/usr/bin/time -f %M -o {memory_file} {command}", folder, stdin_name)
    with open(memory_file) as f:
        return f.read().split()[-1]


def best(command, folder, stdin_name, runs):
    """The least wall time of runs runs, and the peak RSS (for scaling.py)."""
    times, peak = [], 0
    for _ in range(runs):
        t, rss = run_once(command, folder, stdin_name)
        if t is None:
            return None, 0
        times.append(t)
        peak = max(peak, rss)
    return min(times), peak


def transformation_names():
    """The names of the table of transformations, whose rows start '    {9, "fold",'."""
    table = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "cli",
                         "transformations.h")
    with open(table) as source:
        return re.findall(r'^    \{\d+, "([a-z_]+)"', source.read(), re.M)


# transformation, input, zet arguments, peer name, peer command. The names are
# checked against the table at the start: a transformation without a case is
# named, a case without a transformation stops the bench.
CASES = [
    ("dos_unix", "dos.txt", "t=dos_unix", "dos2unix", "dos2unix"),
    ("unix_dos", "unix.txt", "t=unix_dos", "unix2dos", "unix2dos"),
    ("nulls", "nuls.txt", "t=nulls", "tr -d", "tr -d '\\000'"),
    ("nulls", "utf16.txt", "t=nulls", "tr -d", "tr -d '\\000'"),
    ("ibm_iso", "cp437.txt", "t=ibm_iso", "iconv", "iconv -f CP437 -t ISO-8859-1//TRANSLIT"),
    ("iso_ibm", "latin1.txt", "t=iso_ibm", "iconv", "iconv -f ISO-8859-1 -t CP437//TRANSLIT"),
    # txt2html takes half a minute on 100 MB: beside it on the 5 MB text only.
    ("txt_html", "latin1.txt", "t=txt_html", "-", ""),
    ("txt_html", "small.txt", "t=txt_html", "txt2html", "txt2html"),
    ("html_txt", "page.html", "t=html_txt", "html2text", "html2text"),
    # html2text writes nothing and fails (status 1) on the joined pages.
    ("html_txt", "pages.html", "t=html_txt", "-", ""),
    ("encode", "random.bin", "t=encode", "uuencode", "uuencode name"),
    ("decode", "random.uu", "t=decode", "uudecode", "uudecode -o /dev/stdout random.gnu.uu"),
    ("fold", "unix.txt", "t=fold", "fold -s", "fold -s -w 79"),
    ("leading", "tabs.txt", "t=leading", "sed", "sed 's/^[ \\t]*//'"),
    ("trailing", "tabs.txt", "t=trailing", "sed", "sed 's/[ \\t]*$//'"),
    ("leading", "headers.h", "t=leading", "sed", "sed 's/^[ \\t]*//'"),
    ("trailing", "headers.h", "t=trailing", "sed", "sed 's/[ \\t]*$//'"),
    ("tabs", "tabs.txt", "t=tabs", "expand", "expand -t 4"),
    ("man", "man.txt", "t=man", "col -b", "col -b"),
    # One long line without a line end beside the same bytes in lines of 80.
    ("fold", "long.txt", "t=fold", "-", ""),
    ("fold", "long80.txt", "t=fold", "-", ""),
    ("leading", "long.txt", "t=leading", "-", ""),
    ("leading", "long80.txt", "t=leading", "-", ""),
    ("trailing", "long.txt", "t=trailing", "-", ""),
    ("trailing", "long80.txt", "t=trailing", "-", ""),
    ("tabs", "long.txt", "t=tabs", "-", ""),
    ("tabs", "long80.txt", "t=tabs", "-", ""),
    ("man", "long.txt", "t=man", "-", ""),
    ("man", "long80.txt", "t=man", "-", ""),
]


# The usual one-liners for a job, beside the peer tool; the table shows the
# fastest of them. They are near the job, not always exact to the byte.
ONE_LINERS = {
    "dos_unix": [("tr -d '\\r'", "tr -d '\\r'"), ("sed", "sed 's/\\r$//'")],
    "unix_dos": [("sed", "sed 's/$/\\r/'"), ("mawk", "mawk '{ printf \"%s\\r\\n\", $0 }'")],
    "nulls": [("sed", "sed 's/\\x0//g'"), ("perl", "perl -pe 's/\\0//g'")],
    "leading": [("mawk", "mawk '{ sub(/^[ \\t]+/, \"\") } 1'"), ("perl", "perl -pe 's/^[ \\t]+//'")],
    "trailing": [("mawk", "mawk '{ sub(/[ \\t]+$/, \"\") } 1'"), ("perl", "perl -pe 's/[ \\t]+$//'")],
    "man": [("perl", "perl -pe 's/.\\x08//g'")],
}

# Many small files: a run of zet on a 4 KB file against a run of cat on it,
# each repeated; one case in the form of CASES, and the runs per round.
SMALL_FILES = ("small files", "4k.txt", "t=dos_unix", "dos2unix", "dos2unix")
SMALL_FILE_RUNS = 1000


# The CPU ratio each row should stay within, on the realistic inputs, with the
# report on (the rows on one long line and the small files have none).
TARGETS = {
    ("dos_unix", "dos.txt"): 1.2, ("unix_dos", "unix.txt"): 1.2, ("nulls", "nuls.txt"): 1.2,
    ("nulls", "utf16.txt"): 1.2, ("ibm_iso", "cp437.txt"): 1.2, ("iso_ibm", "latin1.txt"): 1.2,
    ("fold", "unix.txt"): 1.3, ("leading", "tabs.txt"): 1.3, ("trailing", "tabs.txt"): 1.3,
    ("leading", "headers.h"): 1.3, ("trailing", "headers.h"): 1.3, ("decode", "random.uu"): 1.3,
    ("tabs", "tabs.txt"): 1.4, ("man", "man.txt"): 1.4, ("txt_html", "latin1.txt"): 1.4,
    ("encode", "random.bin"): 1.4, ("html_txt", "pages.html"): 1.8,
}

# Rounds in which the peer and the one-liners run too: some of them take a
# hundred times as long as zet, and their ratio needs no spread.
PEER_ROUNDS = 5


def timed_pipeline(argv, folder, stdin_name=None):
    """Runs argv, with stdin_name as its standard input when given, writing into
    a pipe that cat reads to /dev/null, as a filter in a pipeline. Gives the
    wall time of the pipeline and the CPU time (user + system) of argv alone,
    or None when argv fails."""
    stdin = open(os.path.join(folder, stdin_name), "rb") if stdin_name else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        writer = subprocess.Popen(argv, cwd=folder, stdin=stdin, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        reader = subprocess.Popen(["cat"], stdin=writer.stdout, stdout=subprocess.DEVNULL)
        writer.stdout.close()
        _, status, usage = os.wait4(writer.pid, 0)
        reader.wait()
        wall = time.perf_counter() - start
    finally:
        if stdin_name:
            stdin.close()
    if os.waitstatus_to_exitcode(status) != 0:
        return None
    return wall, usage.ru_utime + usage.ru_stime


def spread(values):
    """The median and the quartiles of the values, or None without any."""
    values = [v for v in values if v is not None]
    if not values:
        return None
    if len(values) == 1:
        return values[0], values[0], values[0]
    q1, median, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return median, q1, q3


def time_case(zet, case, folder, runs, compare=None):
    """Per round, in shuffled order: cat (as `cat f | cat`), zet, dd bs=64K,
    and in the first rounds the peer and the one-liners, each writing into a
    pipe. The wall and CPU ratios of each round against the round's cat, with
    their medians and quartiles over the rounds."""
    name, stdin_name, zet_args, peer_name, peer = case
    commands = {  # argv and whether the input comes on standard input
        "cat": (["cat", stdin_name], False),
        "dd": (["dd", f"if={stdin_name}", "bs=64K", "status=none"], False),
        "zet": ([zet, *zet_args.split()], True),
    }
    if compare:
        commands["compare"] = ([compare, *zet_args.split()], True)
    if peer and shutil.which(peer.split()[0]):
        commands["peer"] = (["bash", "-c", "exec " + peer], True)
    job = zet_args.removeprefix("t=")
    liners = [(label, line) for label, line in ONE_LINERS.get(job, [])
              if shutil.which(line.split()[0])]
    for k, (_, line) in enumerate(liners):
        commands[f"liner{k}"] = (["bash", "-c", "exec " + line], True)
    rounds = []
    for round_number in range(runs):
        keys = [key for key in commands
                if round_number < PEER_ROUNDS or not key.startswith(("peer", "liner"))]
        random.shuffle(keys)
        times = {}
        for key in keys:
            argv, on_stdin = commands[key]
            times[key] = timed_pipeline(argv, folder, stdin_name if on_stdin else None)
        if times["zet"] is None or times["cat"] is None:
            return None
        rounds.append(times)

    def ratios(top, bottom, part):  # part 0: wall, 1: CPU
        values = []
        for r in rounds:
            if r.get(top) and r.get(bottom) and r[bottom][part] > 0:
                values.append(r[top][part] / r[bottom][part])
        return spread(values)

    fastest, liner_ratio = "-", None
    for k, (label, _) in enumerate(liners):
        ratio = ratios(f"liner{k}", "zet", 0)
        if ratio and (liner_ratio is None or ratio[0] < liner_ratio[0]):
            fastest, liner_ratio = label, ratio
    return {
        "name": name,
        "input": stdin_name,
        "cpu": ratios("zet", "cat", 1),
        "target": TARGETS.get((name, stdin_name)),
        "wall": ratios("zet", "cat", 0),
        "dd wall": ratios("dd", "cat", 0),
        "dd cpu": ratios("dd", "cat", 1),
        "compare": ratios("compare", "zet", 1) if compare else None,
        "peer": peer_name,
        "peer/zet": ratios("peer", "zet", 0),
        "one-liner": fastest,
        "liner/zet": liner_ratio,
        "peak": peak_kib(f"{zet} {zet_args}", folder, stdin_name),
    }


def time_small_files(zet, folder, runs):
    """SMALL_FILE_RUNS runs of zet on a 4 KB file against as many of cat, each
    round in shuffled order: the wall ratio only, as the start of a process is
    most of it."""
    name, stdin_name, zet_args, peer_name, peer = SMALL_FILES
    commands = {"cat": "cat", "zet": f"{zet} {zet_args}"}
    if shutil.which(peer.split()[0]):
        commands["peer"] = peer
    rounds = []
    for _ in range(runs):
        keys = list(commands)
        random.shuffle(keys)
        times = {key: run_once(commands[key], folder, stdin_name, SMALL_FILE_RUNS)[0]
                 for key in keys}
        if times["zet"] is None or times["cat"] is None:
            return None
        rounds.append(times)

    def ratios(top, bottom):
        return spread([r[top] / r[bottom] for r in rounds if r.get(top) and r.get(bottom)])

    return {"name": name, "input": f"{stdin_name} x{SMALL_FILE_RUNS}", "cpu": None,
            "target": None, "wall": ratios("zet", "cat"), "dd wall": None, "dd cpu": None,
            "compare": None, "peer": peer_name, "peer/zet": ratios("peer", "zet"),
            "one-liner": "-", "liner/zet": None, "peak": "-"}


def median_text(value):
    return f"{value[0]:.2f}" if value else "-"


def quartiles_text(value):
    return f"{value[1]:.2f}-{value[2]:.2f}" if value else "-"


def target_text(row):
    if not row["target"]:
        return "-"
    met = row["cpu"] and row["cpu"][0] <= row["target"]
    return f"{row['target']:.1f} {'met' if met else 'missed'}"


def headers(compare_label):
    names = ["transformation", "input", "CPU zet/cat", "quartiles", "target", "wall zet/cat",
             "quartiles", "dd/cat wall", "dd/cat CPU"]
    if compare_label:
        names += [f"CPU {compare_label}/zet", "quartiles"]
    return names + ["peer", "peer/zet", "one-liner", "liner/zet", "peak KiB"]


def row_cells(row, compare_label):
    cells = [row["name"], row["input"], median_text(row["cpu"]), quartiles_text(row["cpu"]),
             target_text(row), median_text(row["wall"]), quartiles_text(row["wall"]),
             median_text(row["dd wall"]), median_text(row["dd cpu"])]
    if compare_label:
        cells += [median_text(row["compare"]), quartiles_text(row["compare"])]
    return cells + [row["peer"], median_text(row["peer/zet"]), row["one-liner"],
                    median_text(row["liner/zet"]), str(row["peak"])]


def print_row(cells):
    widths = [15, 14] + [13] * (len(cells) - 2)
    print("".join(f"{cell:<{width}}" if k < 2 else f"{cell:>{width}}"
                  for k, (cell, width) in enumerate(zip(cells, widths))), flush=True)


def processors():
    """The processors this process may run on, as nproc counts them."""
    return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


def file_system(folder):
    """The type of the file system that holds folder, as df names it."""
    try:
        out = subprocess.run(["df", "--output=fstype", folder], capture_output=True, text=True,
                             check=True).stdout.split()
        return out[-1]
    except (OSError, subprocess.CalledProcessError, IndexError):
        return "unknown"


def load_text(before, after):
    return (f"load average {before[0]:.1f} before the run and {after[0]:.1f} after it, "
            f"{processors()} processors")


def write_markdown(path, rows, failed, args, conditions):
    compare_label = args.compare_label if args.compare else None
    lines = [
        "# Benchmarks",
        "",
        f"Made by `bench/run.sh{' --portable' if compare_label == 'portable' else ''} "
        f"--mb {args.mb} --runs {args.runs}` on "
        f"{datetime.date.today().isoformat()}, on a machine of {processors()} processors "
        f"({cpu_model()}); inputs on {conditions['fs']}, {conditions['load']}.",
        "",
        f"Inputs: {args.mb} MB of text (small.txt: {args.mb / 20:g} MB), {args.mb / 2:g} MB of "
        f"random bytes and their uuencoding, long.txt: one line of {args.mb * 3 / 5:g} MB without "
        "a line end, long80.txt: the same bytes in lines of 80, all made by bench/bench.py; "
        "utf16.txt is text as UTF-16LE (half its bytes NUL), headers.h the C headers of the "
        "machine joined, pages.html its HTML documentation joined. Each of "
        f"{args.runs} rounds runs `cat f | cat`, zet (the report on) writing into cat, "
        "`dd bs=64K | cat` and, in the first "
        f"{PEER_ROUNDS} rounds, the peer tool and the usual one-liners, in shuffled order; "
        "every figure is a ratio within one round, given as the median over the rounds and "
        "the quartiles (the middle half of the rounds lies between them).",
        "",
        "- CPU zet/cat: zet's user + system time over that of the cat that reads the file "
        "in `cat f | cat`. This is the ratio that holds on a shared machine: the CPU time "
        "of either hardly depends on what else runs. The targets are CPU ratios.",
        "- wall zet/cat: the time of the whole pipeline over that of `cat f | cat`. On a "
        "loaded machine the time of `cat f | cat` itself changes twofold with the delay "
        "in waking the reader on another processor, so this ratio moves from run to run; "
        "compare it within one run only.",
        "- dd/cat: `dd bs=64K | cat` against `cat f | cat`, the same copy in other blocks.",
    ]
    if compare_label:
        lines.append(f"- CPU {compare_label}/zet: the CPU time of the {compare_label} build "
                     f"({args.compare_note}) over that of this one, in the same rounds.")
    lines += [
        "- peer/zet and liner/zet: how many times the wall time of zet the peer tool and the "
        "fastest one-liner take. Peak memory is zet's resident set (GNU time).",
        "",
        "| " + " | ".join(headers(compare_label)) + " |",
        "|" + "|".join(["---"] * 2 + ["---:"] * (len(headers(compare_label)) - 2)) + "|",
    ]
    lines += ["| " + " | ".join(row_cells(row, compare_label)) + " |" for row in rows]
    if failed:
        lines += ["", "Not measured, zet failed on its input: " + ", ".join(failed) + "."]
    prose = kept_prose(path)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n" + prose)


WHY_HEADING = "## Why the code is as it is"


def kept_prose(path):
    """The page from its hand-written section on the choices in the code on,
    with the sections of the other benchmarks after it, kept when the table is
    made again."""
    try:
        with open(path) as f:
            page = f.read()
    except FileNotFoundError:
        return ""
    start = page.find("\n" + WHY_HEADING)
    return "" if start < 0 else page[start:].rstrip("\n") + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zet", required=True)
    parser.add_argument("--mb", type=int, default=50)
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--only", default="")
    parser.add_argument("--markdown", metavar="FILE")
    parser.add_argument("--compare", metavar="ZET", help="another build, timed in the same rounds")
    parser.add_argument("--compare-label", default="other")
    parser.add_argument("--compare-note", default="another build")
    parser.add_argument("--make-inputs", metavar="FOLDER")
    args = parser.parse_args()
    if args.make_inputs:
        return make_inputs(args.make_inputs, args.mb)
    names = transformation_names()
    cased = {case[0] for case in CASES}
    if not names or not cased <= set(names):
        sys.exit(f"bench: cases for {sorted(cased - set(names))}, which the table lacks")
    for name in names:
        if name not in cased:
            print(f"bench: no case for {name} yet", file=sys.stderr)
    only = set(filter(None, args.only.split(",")))
    zet = os.path.abspath(args.zet)
    compare = os.path.abspath(args.compare) if args.compare else None
    compare_label = args.compare_label if compare else None
    markdown = os.path.abspath(args.markdown) if args.markdown else None
    folder = tempfile.mkdtemp(prefix="zet-bench-")
    rows, failed = [], []
    try:
        # A child makes the inputs, so that this process stays small and the
        # peak memory measured for each command is its own.
        subprocess.run([sys.executable, __file__, "--make-inputs", folder, "--mb", str(args.mb),
                        "--zet", zet], check=True)
        subprocess.run(f"{zet} t=encode -v random.bin random.uu", shell=True, cwd=folder,
                       stderr=subprocess.DEVNULL)
        if shutil.which("uuencode"):
            subprocess.run("uuencode name < random.bin > random.gnu.uu", shell=True,
                           cwd=folder, check=True)
        load_before = os.getloadavg()
        print(f"inputs: {args.mb} MB text, {args.mb // 2} MB random bytes on "
              f"{file_system(folder)}; medians and quartiles of {args.runs} shuffled rounds; "
              f"load average {load_before[0]:.1f}")
        print_row(headers(compare_label))
        for case in CASES:
            if only and case[0] not in only:
                continue
            if not os.path.exists(os.path.join(folder, case[1])):
                continue  # pages.html on a machine without HTML documentation
            row = time_case(zet, case, folder, args.runs, compare)
            if row is None:
                failed.append(case[0])
                print_row([case[0], case[1], "failed"])
                continue
            rows.append(row)
            print_row(row_cells(row, compare_label))
        if not only or "small" in only:
            row = time_small_files(zet, folder, args.runs)
            if row is None:
                failed.append(SMALL_FILES[0])
            else:
                rows.append(row)
                print_row(row_cells(row, compare_label))
        conditions = {"fs": file_system(folder), "load": load_text(load_before, os.getloadavg())}
        print(conditions["load"])
    finally:
        shutil.rmtree(folder)
    if markdown:
        write_markdown(markdown, rows, failed, args, conditions)


if __name__ == "__main__":
    sys.exit(main())
