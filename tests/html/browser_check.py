#!/usr/bin/env python3
"""txt_html and html_txt against a real browser, headless Chromium.

    browser_check.py ZET

1. The page that txt_html makes of the characters 32 to 126 and 160 to 255
   shows exactly those characters in the browser.
2. On the HTML pages under /usr/share/doc, the words a reader sees in the
   browser (comments, scripts and styles left out) come out of html_txt in the
   same order: at least 99.9% of them over all pages. Lists the pages that
   lose any, with the words lost.
3. On the same pages, the words that html_txt writes and the browser does not
   show (what scripts, styles and comments hold, say): at most 0.3% of them.
4. The words the browser shows (Unicode letters and digits) come out of
   html_txt -u, read as UTF-8, in the same order: at least 99.9% of them.
5. The page that txt_html -u makes of a text in Latin, Greek, Cyrillic, CJK
   and emoji shows exactly that text.

The browser opens each page as a file, and --dump-dom gives the page as it
parsed it (with scripts on, which it needs for the dump: so what a noscript
element holds is not shown). Exits 77, which CTest counts as skipped, when no
browser is installed.
"""
import concurrent.futures
import bisect
import collections
import difflib
import html
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
BROWSERS = ("chromium-headless-shell", "chromium")
DOC_FOLDER = "/usr/share/doc"
LEAST_AGREEMENT = 0.999
MOST_UNSHOWN = 0.003
LEAST_UNICODE_AGREEMENT = 0.999
UNICODE_TEXT = ("Grüße, ça va? Ελληνικά κείμενα, русский текст, 中文文本と日本語のテキスト, 한국어 "
                "\U0001F600\U0001F44D\u2764\ufe0f \u00e9\u0301 Ω≈√ ‘quotes’ — end")
WORKERS = 4
WORD = re.compile(r"\w+")
WHOLE = 4_000_000  # stretches compared whole: the product of their lengths


def find_browser():
    for name in BROWSERS:
        path = shutil.which(name)
        if path:
            return path
    return None


def dump_dom(browser, path):
    """The page at path as the browser parsed it, serialized."""
    with tempfile.TemporaryDirectory(prefix="zet-browser-") as profile:
        command = [browser, "--headless", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync",
                   f"--user-data-dir={profile}"]
        if os.geteuid() == 0:
            command.append("--no-sandbox")  # the sandbox refuses to run as root
        command += ["--dump-dom", "file://" + os.path.abspath(path)]
        run = subprocess.run(command, capture_output=True, timeout=60)
    if run.returncode != 0 or not run.stdout:
        raise RuntimeError(f"{browser} failed on {path}: {run.stderr.decode(errors='replace')[-500:]}")
    return run.stdout.decode("utf-8")


class ShownText(html.parser.HTMLParser):
    """The text of a parsed page outside comments, scripts, styles, templates
    and noscript elements."""
    HIDDEN = {"script", "style", "template", "noscript"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []
        self.hidden = 0

    # Elements that a browser shows apart from the words around them; the
    # text of inline elements runs on ("<b>a</b>b" is one word).
    APART = {"address", "article", "aside", "blockquote", "body", "br", "button", "caption",
             "center", "dd", "details", "dialog", "div", "dl", "dt", "fieldset", "figcaption",
             "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header",
             "hr", "html", "img", "input", "li", "main", "menu", "nav", "ol", "option", "p",
             "pre", "section", "select", "summary", "table", "tbody", "td", "textarea", "tfoot",
             "th", "thead", "title", "tr", "ul"}

    def handle_starttag(self, tag, attrs):
        if tag in self.HIDDEN:
            self.hidden += 1
        if tag in self.APART:
            self.parts.append(" ")

    def handle_endtag(self, tag):
        if tag in self.HIDDEN and self.hidden > 0:
            self.hidden -= 1
        if tag in self.APART:
            self.parts.append(" ")

    def handle_data(self, data):
        if not self.hidden:
            self.parts.append(data)


def shown_text(dom):
    parser = ShownText()
    parser.feed(dom)
    parser.close()
    return "".join(parser.parts)


def zet(binary, *arguments, data):
    run = subprocess.run([binary, *arguments, "-v"], input=data, capture_output=True, timeout=60)
    if run.returncode != 0:
        raise RuntimeError(f"zet {' '.join(arguments)} ended with status {run.returncode}")
    return run.stdout


def as_read(text_bytes):
    """html_txt's text as a reader's terminal shows it: UTF-8 where the bytes
    are UTF-8 (pages in UTF-8 pass through), ISO 8859-1 for every other byte
    (what entities write)."""
    text = text_bytes.decode("utf-8", errors="surrogateescape")
    return re.sub("[\udc80-\udcff]", lambda m: chr(ord(m.group()) - 0xdc00), text)


def shown_exactly(browser, binary, options, data, expected, what):
    """Does the page that txt_html makes of data show the text expected?"""
    with tempfile.TemporaryDirectory(prefix="zet-browser-") as folder:
        page = os.path.join(folder, "text.html")
        with open(page, "wb") as f:
            f.write(zet(binary, "t=txt_html", *options, data=data))
        dom = dump_dom(browser, page)
    # The text is the one paragraph that the page head opens; the page's own
    # line end before the tail follows it.
    paragraph = re.search(r"<p>(.*)</p>", dom, re.S)
    text = html.unescape(paragraph.group(1)).rstrip("\n") if paragraph else ""
    name = " ".join(["txt_html", *options])
    if text != expected:
        at = next((i for i, (a, b) in enumerate(zip(text, expected)) if a != b),
                  min(len(text), len(expected)))
        print(f"{name}: the browser shows {text[at:at + 20]!r} where {expected[at:at + 20]!r} "
              f"stands (character {at})")
        return False
    print(f"{name}: the browser shows the {len(expected)} characters of {what} exactly")
    return True


def check_txt_html_characters(browser, binary):
    shown = bytes(range(32, 127)) + bytes(range(160, 256))
    return shown_exactly(browser, binary, [], shown, shown.decode("latin-1"),
                         "32 to 126 and 160 to 255")


def check_txt_html_utf8(browser, binary):
    return shown_exactly(browser, binary, ["-u"], UNICODE_TEXT.encode("utf-8"), UNICODE_TEXT,
                         "Latin, Greek, Cyrillic, CJK and emoji text")


def doc_pages():
    pages = []
    for folder, _, names in os.walk(DOC_FOLDER):
        for name in names:
            path = os.path.join(folder, name)
            if name.endswith(".html") and os.path.isfile(path) and not os.path.islink(path):
                pages.append(path)
    return sorted(pages)


def longest_increasing(pairs):
    """The longest run of pairs whose second items increase (the first do)."""
    tails, tail_at, before = [], [], [None] * len(pairs)
    for k, (_, b) in enumerate(pairs):
        t = bisect.bisect_left(tails, b)
        if t == len(tails):
            tails.append(b)
            tail_at.append(k)
        else:
            tails[t] = b
            tail_at[t] = k
        before[k] = tail_at[t - 1] if t > 0 else None
    run, k = [], tail_at[-1] if tail_at else None
    while k is not None:
        run.append(pairs[k])
        k = before[k]
    return run[::-1]


def lost_words(seen, written):
    """The words of seen that are not matched, in order, in written, as a
    patience diff finds them: the words that occur once in both, in an order
    that both keep, split the two into short stretches, and a stretch short
    enough is compared as a whole (difflib); longer ones are split again."""
    lost = []
    stack = [(0, len(seen), 0, len(written))]
    while stack:
        a0, a1, b0, b1 = stack.pop()
        a, b = seen[a0:a1], written[b0:b1]
        if not a:
            continue
        if not b:
            lost += a
            continue
        if len(a) * len(b) <= WHOLE:
            at = 0
            for block in difflib.SequenceMatcher(None, a, b, autojunk=False).get_matching_blocks():
                lost += a[at:block.a]
                at = block.a + block.size
            continue
        count_a, count_b = collections.Counter(a), collections.Counter(b)
        once_b = {word: j for j, word in enumerate(b) if count_b[word] == 1}
        pairs = [(i, once_b[word]) for i, word in enumerate(a)
                 if count_a[word] == 1 and word in once_b]
        anchors = longest_increasing(pairs)
        if not anchors:  # nothing to split at: compared with the common words as junk
            at = 0
            for block in difflib.SequenceMatcher(None, a, b).get_matching_blocks():
                lost += a[at:block.a]
                at = block.a + block.size
            continue
        i_from, j_from = 0, 0
        for i, j in anchors:
            stack.append((a0 + i_from, a0 + i, b0 + j_from, b0 + j))
            i_from, j_from = i + 1, j + 1
        stack.append((a0 + i_from, a1, b0 + j_from, b1))
    return lost


def compare_page(browser, binary, path):
    """The browser's words of the page, and those that html_txt loses."""
    with open(path, "rb") as f:
        page = f.read()
    seen = WORD.findall(shown_text(dump_dom(browser, path)))
    written = WORD.findall(as_read(zet(binary, "t=html_txt", "-x", data=page)))
    in_utf8 = WORD.findall(zet(binary, "t=html_txt", "-x", "-u", data=page).decode("utf-8"))
    return (path, len(seen), lost_words(seen, written), len(written), lost_words(written, seen),
            lost_words(seen, in_utf8))


def check_html_txt_words(browser, binary):
    pages = doc_pages()
    if not pages:
        print(f"html_txt: no HTML pages under {DOC_FOLDER}")
        return True
    results = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=WORKERS) as pool:
        futures = [pool.submit(compare_page, browser, binary, path) for path in pages]
        for future in futures:
            results.append(future.result())
    seen = sum(result[1] for result in results)
    lost = sum(len(result[2]) for result in results)
    written = sum(result[3] for result in results)
    unshown = sum(len(result[4]) for result in results)
    agreement = (seen - lost) / seen if seen else 1.0
    unshown_share = unshown / written if written else 0.0
    for path, count, words, *_ in results:
        if words:
            shown = " ".join(words[:40]) + (" ..." if len(words) > 40 else "")
            print(f"  {path}: {len(words)} of {count} words lost: {shown}")
    print(f"html_txt: {seen - lost} of the {seen} words that the browser shows on {len(pages)} "
          f"pages come out in order ({100 * agreement:.3f}%), {lost} lost on "
          f"{sum(1 for result in results if result[2])} pages")
    worst = sorted(results, key=lambda result: -len(result[4]))[:10]
    for path, _, _, count, words, _ in worst:
        if words:
            shown = " ".join(words[:20]) + (" ..." if len(words) > 20 else "")
            print(f"  {path}: {len(words)} of the {count} words written not shown: {shown}")
    print(f"html_txt: {unshown} of the {written} words it writes are not shown by the browser "
          f"({100 * unshown_share:.3f}%, at most {100 * MOST_UNSHOWN:.1f}%)")
    lost_utf8 = sum(len(result[5]) for result in results)
    unicode_agreement = (seen - lost_utf8) / seen if seen else 1.0
    for path, count, _, _, _, words in sorted(results, key=lambda result: -len(result[5]))[:10]:
        if words:
            shown = " ".join(words[:20]) + (" ..." if len(words) > 20 else "")
            print(f"  {path}: {len(words)} of {count} words lost with -u: {shown}")
    print(f"html_txt -u: {seen - lost_utf8} of the {seen} words that the browser shows come out "
          f"in order as UTF-8 ({100 * unicode_agreement:.3f}%, at least "
          f"{100 * LEAST_UNICODE_AGREEMENT:.1f}%)")
    return (agreement >= LEAST_AGREEMENT and unshown_share <= MOST_UNSHOWN and
            unicode_agreement >= LEAST_UNICODE_AGREEMENT)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    browser = find_browser()
    if not browser:
        print("skipped: no headless Chromium (install chromium-headless-shell)")
        return SKIPPED
    ok = check_txt_html_characters(browser, binary)
    ok = check_txt_html_utf8(browser, binary) and ok
    ok = check_html_txt_words(browser, binary) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
