#!/usr/bin/env bash
# Builds zet in Release and times it beside cat and the peer tools.
#   bench/run.sh [--mb 50] [--runs 21] [--only dos_unix,nulls] [--markdown docs/benchmarks.md]
#   bench/run.sh --portable ...   the build without SSE2 (the word form) timed in the same rounds
#   bench/run.sh --scaling [--only ...] [--markdown FILE]   memory flat, time linear, 10 MB to 1 GB
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
missing=()
for tool in dos2unix:dos2unix uuencode:sharutils html2text:html2text txt2html:txt2html col:bsdextrautils \
    mawk:mawk perl:perl hyperfine:hyperfine; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" = 0 ]; then
  apt-get install -y -q "${missing[@]}" >/dev/null || echo "could not install ${missing[*]}" >&2
fi
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build-bench" --target zet -j >/dev/null
if [ "${1:-}" = --scaling ]; then
  shift
  exec python3 "$root/bench/scaling.py" --zet "$root/build-bench/zet" "$@"
fi
if [ "${1:-}" = --portable ]; then
  shift
  cmake -S "$root" -B "$root/build-bench-portable" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS=-U__SSE2__ >/dev/null
  cmake --build "$root/build-bench-portable" --target zet -j >/dev/null
  exec python3 "$root/bench/bench.py" --zet "$root/build-bench/zet" \
    --compare "$root/build-bench-portable/zet" --compare-label portable \
    --compare-note "-U__SSE2__: the word form of the vector code" "$@"
fi
exec python3 "$root/bench/bench.py" --zet "$root/build-bench/zet" "$@"
