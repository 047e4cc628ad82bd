#!/usr/bin/env bash
# The folders of src/ are layers, each including only those below it: io, then
# run, then the transformations (filters, html, uu, which include none of one
# another), then cli. Prints every include that points up or sideways.
# Argument: the source folder.
set -euo pipefail
src=$1/src

# The folders a layer may include besides its own.
declare -A below=(
  [io]=""
  [run]="io"
  [filters]="io run"
  [html]="io run"
  [uu]="io run"
  [cli]="io run filters html uu"
)

status=0
for layer_dir in "$src"/*/; do
  layer=$(basename "$layer_dir")
  if [ -z "${below[$layer]+known}" ]; then
    echo "src/$layer: a folder of no known layer; give it its place in tests/layers_test.sh"
    status=1
    continue
  fi
  allowed=" $layer ${below[$layer]} "
  while IFS=: read -r file line text; do
    [[ "$text" =~ include[[:space:]]*\"([^/\"]+)/ ]]
    included=${BASH_REMATCH[1]}
    if [[ "$allowed" != *" $included "* ]]; then
      echo "${file#"$1"/}:$line: $layer includes $included: $text"
      status=1
    fi
  done < <(grep -Hn '^[[:space:]]*#[[:space:]]*include "[^/"]*/' "$layer_dir"* || true)
done
exit $status
