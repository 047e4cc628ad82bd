#!/usr/bin/env bash
# The CI scripts run under set -e, which does not stop at a failure on the left
# of "&&": `set -e; false && true; echo continued` prints "continued". So none
# of them chains commands with "&&" (inside "$(...)" it is harmless: the
# substitution fails as a whole). Prints every line that does.
# Argument: the source folder.
set -euo pipefail
cd "$1"
status=0
for script in .ci/run ci/*.sh fuzz/run.sh; do
  # Comments go, then every "$(...)", innermost first; the line numbers stay.
  chained=$(sed -E 's/(^|[[:space:]])#.*//; :inner; s/\$\([^()]*\)//; t inner' "$script" |
    grep -n '&&' || true)
  while IFS=: read -r number _; do
    if [ -n "$number" ]; then
      echo "$script:$number: a failure before \"&&\" would not stop the script: $(sed -n "${number}p" "$script")"
      status=1
    fi
  done <<<"$chained"
done
exit $status
