#!/usr/bin/env bash
# The README's recipes, run as written on real files of this machine (C
# headers, licence texts, HTML pages, a man page, a binary), each compared with
# one plain run of zet. A recipe whose tool is missing is left out, and named.
# Arguments: the zet binary, the source folder.
set -uo pipefail
zet_dir=$(cd "$(dirname "$1")" && pwd)
export PATH="$zet_dir:$PATH" LC_ALL=C
failures=0 skipped=()
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
same() { cmp -s "$1" "$2" || fail "$3: $1 and $2 differ"; }
have() { command -v "$1" >/dev/null || { skipped+=("$2 ($1 is not installed)"); return 1; }; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
headers=()
for h in stdio.h stdlib.h string.h unistd.h errno.h fcntl.h signal.h time.h; do
  [ -f "/usr/include/$h" ] && headers+=("$h")
done
[ ${#headers[@]} -ge 2 ] || { echo "SKIP: too few C headers under /usr/include"; exit 77; }

# Many files in place, in one run, and a whole tree through find and xargs, in
# folders with names in capitals and with spaces.
for form in glob tree cores; do
  mkdir -p "$work/$form/Sub Dir" "$work/expected-$form/Sub Dir" && cd "$work/$form" || exit 1
  for h in "${headers[@]}"; do
    for name in "$h.txt" "Sub Dir/${h^^}.txt"; do
      cp "/usr/include/$h" "$name" && zet --in-place t=unix_dos -v "$name"
      zet t=dos_unix -v < "$name" > "../expected-$form/$name"
    done
  done
  if [ $form = glob ]; then
    zet --in-place t=dos_unix -v *.txt || fail "many files ($form): status $?"
    for name in *.txt; do same "$name" "../expected-$form/$name" "many files ($form)"; done
    cmp -s "Sub Dir/${headers[0]^^}.txt" "../expected-$form/Sub Dir/${headers[0]^^}.txt" &&
      fail "many files ($form): a file of a folder below was converted"
  else
    if [ $form = tree ]; then
      find . -name '*.txt' -type f -print0 | xargs -0 zet --in-place t=dos_unix -v
    else
      find . -name '*.txt' -type f -print0 | xargs -0 -P 4 -n 1000 zet --in-place t=dos_unix -v
    fi
    [ $? = 0 ] || fail "many files ($form): a run failed"
    while IFS= read -r -d '' name; do
      same "$name" "../expected-$form/$name" "many files ($form)"
    done < <(find . -type f -print0)
  fi
  [ -z "$(find . -name '.zet*')" ] || fail "many files ($form): a new file is left"
done
# One failure among them (a name that is gone): every other file is converted,
# that one named, and the status is the failure's.
mkdir "$work/failing" && cd "$work/failing" || exit 1
for h in "${headers[@]}"; do cp "/usr/include/$h" "$h.txt" && zet --in-place t=unix_dos -v "$h.txt"; done
message=$(zet --in-place t=dos_unix -v "${headers[0]}.txt" gone.txt "${headers[1]}.txt" 2>&1)
[ $? = 255 ] || fail "a failure among many files: not status 255"
[ "$message" = 'zet:  Can'"'"'t read input file "gone.txt": No such file or directory' ] || fail "a failure among many files: '$message'"
cmp -s "${headers[1]}.txt" "../glob/${headers[1]}.txt" || fail "a failure among many files: the file after it"

# One file in place.
cd "$work" || exit 1
licence=/usr/share/common-licenses/GPL-3
[ -f "$licence" ] || licence=/usr/include/${headers[0]}
zet t=unix_dos -v "i=$licence" o=notes.txt
zet t=dos_unix -v i=notes.txt o=notes.expected
zet --in-place t=dos_unix -v notes.txt
same notes.txt notes.expected "in place"

# UTF-8 text to HTML and back with -u.
utf8=""
for f in /usr/share/doc/*/copyright /usr/share/common-licenses/*; do
  if grep -q $'\xc3[\x80-\xbf]' "$f" 2>/dev/null && iconv -f UTF-8 -t UTF-8 "$f" >/dev/null 2>&1; then
    utf8=$f && break
  fi
done
page=$(grep -lis 'charset="\?utf-8' $(find /usr/share/doc -name '*.html' -size +4k 2>/dev/null | sort) | head -1)
if [ -n "$utf8" ] && [ -n "$page" ] && have python3 "UTF-8 with -u"; then
  mkdir "$work/utf8" && cd "$work/utf8" || exit 1
  cp "$utf8" notes.txt && cp "$page" page.html
  zet t=txt_html -v -u i=notes.txt o=notes.html
  zet t=html_txt -v -u i=page.html o=page.txt
  # The page's text, its marks and line ends taken out and its entities read,
  # is the text (less its CR and NUL bytes).
  python3 - notes.txt notes.html <<'PYTHON' || fail "UTF-8 into txt_html: the page does not hold the text"
import html, sys
text = open(sys.argv[1], "rb").read().replace(b"\r", b"").replace(b"\0", b"")
page = open(sys.argv[2], "rb").read().decode("utf-8")
head = '<HTML><HEAD><META charset="utf-8"><TITLE>No title</TITLE></HEAD>\r\n<BODY>\r\n<P>'
tail = "\r\n</BODY>\r\n</HTML>\r\n"
assert page.startswith(head) and page.endswith(tail)
body = page[len(head):-len(tail)].replace("\r", "").replace("<P>", "")
sys.exit(html.unescape(body).encode("utf-8") != text.replace(b"\x7f", b" "))
PYTHON
  iconv -f UTF-8 -t UTF-8 page.txt >/dev/null 2>&1 || fail "html_txt -u: no UTF-8"
  zet t=html_txt -v i=page.html o=plain.txt
  same page.txt plain.txt "html_txt -u of a page that declares UTF-8"
else
  skipped+=("UTF-8 with -u (no UTF-8 text or page declaring UTF-8 found)")
fi

# UTF-8 text through fold: with iconv on both sides it is fold of its ISO
# 8859-1 form, and so is fold -u when each character takes one column.
latin=""
for f in /usr/share/doc/*/copyright /usr/share/common-licenses/*; do
  if grep -q $'\xc3[\x80-\xbf]' "$f" 2>/dev/null && iconv -f UTF-8 -t ISO-8859-1 "$f" >/dev/null 2>&1; then
    latin=$f && break
  fi
done
if [ -n "$latin" ] && have iconv "UTF-8 through fold"; then
  mkdir "$work/fold" && cd "$work/fold" || exit 1
  cp "$latin" notes.txt
  iconv -f UTF-8 -t ISO-8859-1 notes.txt | zet t=fold -v | iconv -f ISO-8859-1 -t UTF-8 > expected.folded
  iconv -f UTF-8 -t ISO-8859-1//TRANSLIT notes.txt | zet t=fold -v | iconv -f ISO-8859-1 -t UTF-8 > folded.txt
  same folded.txt expected.folded "UTF-8 through fold with iconv on both sides"
  if ! grep -q $'\xc2\xad' notes.txt; then  # a soft hyphen takes no column under -u
    zet t=fold -u -v i=notes.txt o=notes.folded
    same notes.folded expected.folded "fold -u on UTF-8 and fold on its ISO 8859-1 form"
  fi
else
  skipped+=("UTF-8 through fold (no UTF-8 text of ISO 8859-1 characters found)")
fi

# Man pages: formatting kept for the pipe, then t=man; the same text as man
# writes without formatting, with CR LF line ends.
if have man "man pages" && ! man -w ls >/dev/null 2>&1; then
  skipped+=("man pages (no page for ls here)")
elif have man "man pages"; then
  mkdir "$work/man" && cd "$work/man" || exit 1
  export MANWIDTH=80
  page=$(MAN_KEEP_FORMATTING=1 man ls 2>/dev/null)
  grep -q $'\b' <<<"$page" || fail "man pages: no overstrikes kept"
  MAN_KEEP_FORMATTING=1 man ls 2>/dev/null | zet t=man -v o=ls.txt
  man ls 2>/dev/null > plain.txt
  zet t=dos_unix -v i=ls.txt | cmp -s - plain.txt || fail "man pages: t=man differs from man's plain text"
  unset MANWIDTH
fi

# uuencode with LF line ends decodes as it is, and through unix_dos too; a
# decode that fails leaves nothing for the rm after it to lose.
if have uuencode "uuencode with LF line ends"; then
  mkdir "$work/uu" && cd "$work/uu" || exit 1
  cp "$(command -v ls)" photo.jpg
  uuencode photo.jpg photo.jpg | zet t=decode -v o=copy.jpg
  same copy.jpg photo.jpg "uuencode with LF line ends"
  uuencode photo.jpg photo.jpg | zet t=unix_dos -v | zet t=decode -v o=copy2.jpg
  same copy2.jpg photo.jpg "uuencode with LF line ends through unix_dos"
  uuencode photo.jpg photo.jpg > mail.uue
  zet t=decode -v i=mail.uue o=photo2.jpg && rm mail.uue
  same photo2.jpg photo.jpg "decode then rm"
  uuencode photo.jpg photo.jpg | head -c 5000 > mail.uue
  zet t=decode -v i=mail.uue o=photo3.jpg 2>/dev/null && rm mail.uue
  [ -f mail.uue ] && [ ! -e photo3.jpg ] || fail "a cut mail.uue was decoded and removed"
fi

# GNU parallel --pipe (no recipe in the README, as one run is faster): the
# line-aligned transformations give the bytes of one run,
# also on lines far longer than 997 bytes; the others do not.
if have parallel "GNU parallel"; then
  mkdir "$work/parallel" && cd "$work/parallel" || exit 1
  for h in "${headers[@]}"; do cat "/usr/include/$h"; done > headers.txt
  while [ "$(wc -c < headers.txt)" -lt 600000 ]; do cat headers.txt headers.txt > more && mv more headers.txt; done
  zet t=unix_dos -v i=headers.txt o=dos.txt
  paste -d ' ' - - - - - - - - - - - - - - - - - - - - - - - - - < dos.txt > long.txt
  parallel --pipe -k zet t=fold -v < dos.txt > big.out
  zet t=fold -v < dos.txt > one.out
  same big.out one.out "parallel t=fold"
  for t in dos_unix unix_dos ibm_iso iso_ibm nulls fold leading trailing tabs man; do
    inputs="dos.txt"
    case $t in fold | leading | trailing | tabs | man) inputs="dos.txt long.txt" ;; esac
    for big in $inputs; do
      zet t=$t -v < $big > one.out
      parallel --pipe -k --block 100k zet t=$t -v < $big > big.out
      same big.out one.out "parallel t=$t --block 100k on $big"
    done
  done
  find /usr/share/doc -type f -name '*.html' 2>/dev/null | sort | head -100 | xargs cat > pages.html
  zet t=encode -v i=headers.txt > one.uu
  cat one.uu one.uu > two.uu  # one run stops at the first end line
  for t in txt_html:dos.txt html_txt:pages.html encode:dos.txt decode:two.uu; do
    zet t=${t%%:*} -v < ${t#*:} > one.out 2>/dev/null
    parallel --pipe -k --block 100k zet t=${t%%:*} -v < ${t#*:} > big.out 2>/dev/null
    ! cmp -s big.out one.out || fail "parallel t=${t%%:*}: parts gave the bytes of one run"
  done
  zet t=decode -v < one.uu > one.out
  parallel --pipe -k --block 100k zet t=decode -v < one.uu > big.out 2>/dev/null
  same big.out one.out "parallel t=decode on one encoded file"
fi

# The commands above are the README's, as written there.
readme=$2/README.md
while IFS= read -r line; do
  grep -qxF -- "$line" "$readme" || fail "the README has no line '$line'"
done <<'LINES'
    zet --in-place t=dos_unix -v *.txt
    find . -name '*.txt' -type f -print0 | xargs -0 zet --in-place t=dos_unix -v
    find . -name '*.txt' -type f -print0 | xargs -0 -P 4 -n 1000 zet --in-place t=dos_unix -v
    zet --in-place t=dos_unix -v notes.txt
    zet t=txt_html -v -u i=notes.txt o=notes.html
    zet t=html_txt -v -u i=page.html o=page.txt
    zet t=fold -u -v i=notes.txt o=notes.folded
    iconv -f UTF-8 -t ISO-8859-1//TRANSLIT notes.txt | zet t=fold -v | iconv -f ISO-8859-1 -t UTF-8 > folded.txt
    MAN_KEEP_FORMATTING=1 man ls | zet t=man -v o=ls.txt
    uuencode photo.jpg photo.jpg | zet t=decode -v o=copy.jpg
    zet t=decode -v i=mail.uue o=photo.jpg && rm mail.uue
LINES

for reason in "${skipped[@]}"; do echo "left out: $reason"; done
[ $failures -eq 0 ] || exit 1
echo "every recipe gave the bytes of a plain run"
