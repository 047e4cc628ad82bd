#!/usr/bin/env python3
"""Writes src/html/html5_entities.h, the HTML standard's table of named character
references, from Python's html.entities.html5.

    tools/html5_entities.py          writes the header
    tools/html5_entities.py --check  exits 1 when the header differs from it
"""
import html.entities
import os
import sys

HEADER = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "html",
                                      "html5_entities.h"))


def header_text():
    names = sorted(html.entities.html5, key=lambda name: name.encode("ascii"))
    longest = max(len(name) for name in names)
    rows = []
    for name in names:
        points = [ord(ch) for ch in html.entities.html5[name]]
        if not 1 <= len(points) <= 2:
            raise SystemExit(f"{name}: {len(points)} characters")
        second = f"0x{points[1]:X}" if len(points) == 2 else "0"
        rows.append(f'    {{"{name}", 0x{points[0]:X}, {second}}},')
    return f"""#pragma once
// The HTML standard's named character references, {len(names)} names: a name
// with ";" at its end, and the old names that may stand without it also
// without. Each stands for one or two characters. Made by
// tools/html5_entities.py from Python's html.entities.html5: do not edit.

#include <array>
#include <cstddef>
#include <string_view>

namespace zet::html {{

struct Html5Entity {{
    std::string_view name;  // case is part of it
    char32_t first;
    char32_t second;  // 0 for none
}};

inline constexpr std::size_t longest_html5_name = {longest};

// In byte order of the names, for a binary search.
inline constexpr std::array<Html5Entity, {len(names)}> html5_entities = {{{{
""" + "\n".join(rows) + """
}};

}  // namespace zet::html
"""


def main():
    text = header_text()
    if sys.argv[1:] == ["--check"]:
        with open(HEADER, encoding="ascii") as f:
            if f.read() != text:
                print(f"{HEADER} differs from what tools/html5_entities.py makes of "
                      "html.entities.html5")
                return 1
        print(f"{HEADER} holds html.entities.html5")
        return 0
    if sys.argv[1:]:
        sys.exit(__doc__)
    with open(HEADER, "w", encoding="ascii") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
