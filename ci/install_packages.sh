#!/usr/bin/env bash
# Installs the packages of ci/packages that this machine lacks: those of the
# legs named, or every one when none is named.
#   ci/install_packages.sh [LEG...]
set -euo pipefail
list="$(dirname "$0")/packages"
legs_wanted=("$@")

wanted=()
while read -r line; do
  line=${line%%#*}
  read -r package legs <<<"$line" || true
  if [ -z "${package:-}" ]; then
    continue
  fi
  if [ ${#legs_wanted[@]} -eq 0 ]; then
    wanted+=("$package")
    continue
  fi
  for leg in "${legs_wanted[@]}"; do
    if [[ " $legs " == *" $leg "* ]]; then
      wanted+=("$package")
      break
    fi
  done
done <"$list"
if [ ${#wanted[@]} -eq 0 ]; then
  echo "ci/packages names no package for the legs: $*" >&2
  exit 1
fi

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg -s "$package" >/dev/null 2>&1; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
