#!/usr/bin/env bash
# The checked-in Unicode tables are what tools/unicode_tables.py makes of the
# data files installed here: nobody edited them by hand, and they are not
# older than the data.
set -euo pipefail
source_dir=$1
data=/usr/share/unicode
if [ ! -f "$data/UnicodeData.txt" ] || [ ! -f "$data/EastAsianWidth.txt" ]; then
  echo "unicode-data is not installed: skipped"
  exit 77
fi
python3 "$source_dir/tools/unicode_tables.py" "$data" | diff -q - "$source_dir/src/io/unicode_tables.h"
