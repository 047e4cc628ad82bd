#!/usr/bin/env bash
# cpack -G TGZ and cpack -G DEB on the build: both hold bin/zet, the man page
# and the two completions; the Debian package carries the version and a
# description, and the zet it unpacks converts.
set -euo pipefail
trap 'echo "$0: failed at line $LINENO"' ERR
build=$1
version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
wanted=(bin/zet share/man/man1/zet.1 share/bash-completion/completions/zet
        share/zsh/site-functions/_zet)

holds() {  # listing, then the paths it must hold under the folder $2
    local path
    for path in "${wanted[@]}"; do
        grep -qE "(^|[ ])(\./)?$2$path\$" <<<"$1" || { echo "$1"; echo "no $2$path"; exit 1; }
    done
}

cpack -G TGZ --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
tarball=$(ls "$out"/zet-"$version"-*.tar.gz)
holds "$(tar tzf "$tarball")" "$(basename "$tarball" .tar.gz)/"

if ! command -v dpkg-deb >/dev/null; then
  echo "SKIP: dpkg-deb is not installed: the Debian package is not checked"
  exit 77
fi
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/zet_"$version"_*.deb)
holds "$(dpkg-deb -c "$deb" | awk '{print $NF}')" "usr/"
[ "$(dpkg-deb -f "$deb" Package)" = zet ]
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "version $(dpkg-deb -f "$deb" Version)"; exit 1; }
description=$(dpkg-deb -f "$deb" Description)  # grep -q would end the pipe early: no pipe
grep -q "DOS and UNIX" <<<"$description"
dpkg-deb -x "$deb" "$out/root"
got=$(printf 'a\r\n' | "$out/root/usr/bin/zet" t=dos_unix -v | od -An -c | tr -s ' ')
[ "$got" = " a \n" ] || { echo "packaged zet gave: $got"; exit 1; }
echo "packaged $(basename "$tarball") and $(basename "$deb")"
