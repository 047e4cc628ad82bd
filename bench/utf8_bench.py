#!/usr/bin/env python3
"""Times each -u form of zet against the same binary without -u, in one run.

    bench/utf8_bench.py --zet build/zet [--mb 50] [--rounds 7] [--only fold,man] [--cpu N]

For each transformation and input the rounds are interleaved: one run with
-u, one without, and so on, each reading a file and writing to /dev/null. The
figure is CPU time (user + sys of zet, from wait4), the stable one on a shared
machine; the table gives the median of the per-round ratios -u / without.
Every run goes on one CPU (--cpu, else the last this process may use), and
the rounds take turns at which form runs first: the cores of a shared
machine differ in speed, and two runs of the same binary on two cores can
differ by a third.
Inputs: European text (ISO 8859-1 prose with accents, as UTF-8), CJK text
(Chinese and Japanese with ASCII punctuation) and ASCII text (the European words
without accents), in the form each
transformation reads: code page 437 for ibm_iso, UTF-16LE with its mark for
nulls, man pages with bold and underlining for man; and for html_txt the
HTML pages under /usr/share/doc joined.
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile

EUROPEAN = ("the of and to in is that for it as was with be by on not he this are or his from at "
            "which but have an they you were her she there been one all we their has would when "
            "café naïve résumé über straße señor façade coöperate 50° ½ Grüße ćao "
            "conversion filter DOS UNIX byte-exact").split()
CJK = ("漢字 日本語 中文 文字 変換 テキスト 処理 速度 測定 東京 北京 上海 電車 時間 "
       "今日は 天気 好い です。 我们 学习 汉语 。 、 「 」 ABC 2024").split()


def prose(rng, words, size, tabs):
    lines, total = [], 0
    while total < size:
        n = rng.choice((0, 3, 8, 12, 14, 16, 18, 20))
        sep = "\t" if tabs and rng.random() < 0.3 else " "
        line = sep.join(rng.choice(words) for _ in range(n))
        lines.append(line)
        total += len(line.encode()) + 1
    return "\n".join(lines) + "\n"


def man_page(text):
    """Bold as c BS c and underlining as _ BS c on about a fifth of the words."""
    rng = random.Random(3)
    out = []
    for line in text.split("\n"):
        words = []
        for w in line.split(" "):
            kind = rng.random()
            if kind < 0.12:
                w = "".join(c + "\b" + c for c in w)
            elif kind < 0.2:
                w = "".join("_\b" + c for c in w)
            words.append(w)
        out.append(" ".join(words))
    return "\n".join(out)


def make_inputs(folder, mb):
    rng = random.Random(1)
    size = mb * 1024 * 1024
    chunk = 1024 * 1024
    ascii_words = [w for w in EUROPEAN if w.isascii()]
    texts = {"european": prose(rng, EUROPEAN, chunk, True), "cjk": prose(rng, CJK, chunk, True),
             "ascii": prose(rng, ascii_words, chunk, True)}
    files = {}
    for kind, text in texts.items():
        whole = text * (size // len(text.encode()) + 1)
        forms = {
            "utf8": whole.encode(),
            "cp437": whole.encode("cp437", errors="replace"),
            "utf16": b"\xff\xfe" + whole.encode("utf-16-le"),
            "man": man_page(whole).encode(),
        }
        for form, data in forms.items():
            name = os.path.join(folder, f"{kind}.{form}")
            with open(name, "wb") as f:
                f.write(data[: size if form != "utf16" else 2 * size])
            files[(kind, form)] = name
    pages = doc_pages()
    if pages:
        name = os.path.join(folder, "pages.html")
        with open(name, "wb") as f:
            for page in pages:
                with open(page, "rb") as source:
                    f.write(source.read())
        files[("real pages", "html")] = name
    return files


def doc_pages():
    """The HTML pages under /usr/share/doc, in order, as bench.py joins them."""
    names = []
    for folder, _, files in os.walk("/usr/share/doc"):
        names += [os.path.join(folder, name) for name in files if name.endswith((".html", ".htm"))]
    return sorted(name for name in names if os.path.isfile(name) and not os.path.islink(name))


CASES = [  # transformation, arguments, the input's form, kinds of text
    ("ibm_iso", ["t=ibm_iso"], "cp437", ("european",)),
    ("iso_ibm", ["t=iso_ibm"], "utf8", ("european", "cjk")),
    ("nulls", ["t=nulls"], "utf16", ("european", "cjk")),
    ("fold", ["t=fold"], "utf8", ("european", "cjk", "ascii")),
    ("tabs", ["t=tabs"], "utf8", ("european", "cjk", "ascii")),
    ("man", ["t=man"], "man", ("european", "cjk", "ascii")),
    ("txt_html", ["t=txt_html"], "utf8", ("european", "cjk")),
    ("html_txt", ["t=html_txt"], "html", ("real pages",)),
]


def cpu_seconds(command, stdin_name):
    with open(stdin_name, "rb") as source, open(os.devnull, "wb") as sink:
        proc = subprocess.Popen(command, stdin=source, stdout=sink, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(command)}")
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zet", required=True)
    parser.add_argument("--mb", type=int, default=50)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--only", default="")
    parser.add_argument("--cpu", type=int)
    args = parser.parse_args()
    if hasattr(os, "sched_setaffinity"):
        os.sched_setaffinity(0, {args.cpu if args.cpu is not None else max(os.sched_getaffinity(0))})
    only = set(args.only.split(",")) - {""}
    with tempfile.TemporaryDirectory() as folder:
        files = make_inputs(folder, args.mb)
        print(f"| transformation | text | CPU -u / without | without (s) | -u (s) |")
        print(f"|---|---|---|---|---|")
        for name, arguments, form, kinds in CASES:
            if only and name not in only:
                continue
            for kind in kinds:
                if (kind, form) not in files:
                    continue
                stdin_name = files[(kind, form)]
                plain = [args.zet, *arguments, "-v"]
                with_u = plain + ["-u"]
                ratios, plain_times, u_times = [], [], []
                for round in range(args.rounds):
                    if round % 2:
                        u = cpu_seconds(with_u, stdin_name)
                        p = cpu_seconds(plain, stdin_name)
                    else:
                        p = cpu_seconds(plain, stdin_name)
                        u = cpu_seconds(with_u, stdin_name)
                    plain_times.append(p)
                    u_times.append(u)
                    ratios.append(u / p if p > 0 else float("inf"))
                print(f"| {name} | {kind} | {statistics.median(ratios):.2f} | "
                      f"{statistics.median(plain_times):.3f} | {statistics.median(u_times):.3f} |",
                      flush=True)


if __name__ == "__main__":
    main()
