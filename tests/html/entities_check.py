#!/usr/bin/env python3
"""The HTML standard's entity table of html_txt against Python's.

    entities_check.py ZET

1. src/html/html5_entities.h is what tools/html5_entities.py makes of
   Python's html.entities.html5.
2. Every name of html.entities.html5 comes out of html_txt -u, and of html_txt
   on a page that declares UTF-8, as Python's html.unescape reads it.
"""
import html
import html.entities
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "..", "tools", "html5_entities.py")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    ok = subprocess.run([sys.executable, GENERATOR, "--check"]).returncode == 0
    names = sorted(html.entities.html5)
    pieces = ["|&" + name + "|" for name in names]
    expected = "".join(html.unescape(piece) for piece in pieces)
    for form, page, options in (("html_txt -u", "", ["-u"]),
                                ("html_txt on a UTF-8 page", "<meta charset=utf-8>", [])):
        page += "".join(pieces)
        run = subprocess.run([sys.argv[1], "t=html_txt", "-v", "-x", *options],
                             input=page.encode("ascii"), capture_output=True, timeout=60)
        if run.returncode != 0:
            print(f"{form} ended with status {run.returncode}")
            return 1
        written = run.stdout.decode("utf-8")
        if written != expected:
            at = next((i for i, (a, b) in enumerate(zip(written, expected)) if a != b),
                      min(len(written), len(expected)))
            start = expected.rfind("|", 0, max(at - 1, 0))
            print(f"{form} writes {written[start:at + 20]!r} where html.unescape reads "
                  f"{expected[start:at + 20]!r}")
            ok = False
        else:
            print(f"{form} decodes the {len(names)} names of html.entities.html5 as "
                  "html.unescape does")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
