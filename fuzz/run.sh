#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each, in parallel, from the seed corpus.
#   fuzz/run.sh BUILD_DIR [SECONDS] [TARGET...]
# A crash leaves its input as crash-* in the target's work folder and fails.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-20}
shift $(( $# > 1 ? 2 : 1 ))
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(cd "$build/fuzz" && ls fuzz_*))
work=$(mktemp -d "${TMPDIR:-/tmp}/zet-fuzz-run-XXXXXX")
export build seconds here work
run_target() {
  target=$1
  mkdir -p "$work/$target/corpus" "$work/$target/tmp"
  if [ "$target" = fuzz_command_line ]; then seeds=command_line; else seeds=inputs; fi
  cp "$here/corpus/$seeds"/* "$work/$target/corpus/"
  cd "$work/$target"
  # Temporary files and folders of the target go into its work folder.
  if TMPDIR="$work/$target/tmp" "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
       -print_final_stats=1 -artifact_prefix="$work/$target/" "$work/$target/corpus" >log 2>&1; then
    echo "$target: $(grep -o 'Done [0-9]* runs' log), $(grep -o 'cov: [0-9]*' log | tail -1)"
  else
    echo "$target: FAILED, see below"; tail -n 30 log; ls "$work/$target"
    return 1
  fi
}
export -f run_target
jobs=$(nproc); [ "$jobs" -le 15 ] || jobs=15
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target {}' || status=1
if [ $status -eq 0 ]; then
  rm -rf "$work"
fi
exit $status
