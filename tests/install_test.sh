#!/usr/bin/env bash
# cmake --install into a temporary prefix; the installed zet converts, its man
# page is where man finds it, and the completions are where the shells look.
set -euo pipefail
trap 'echo "$0: failed at line $LINENO"' ERR
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/zet"
test -f "$prefix/share/man/man1/zet.1"
test -f "$prefix/share/bash-completion/completions/zet"
test -f "$prefix/share/zsh/site-functions/_zet"
# The installed bash completion loads and completes.
offered=$(bash -c 'source "$1"; COMP_WORDS=(zet t = dos); COMP_CWORD=3; _zet; echo "${COMPREPLY[*]}"' \
  bash "$prefix/share/bash-completion/completions/zet")
[ "$offered" = "dos_unix" ] || { echo "installed completion offered: $offered"; exit 1; }
got=$(printf 'a\r\nb\r\n' | "$prefix/bin/zet" t=dos_unix -v | od -An -c | tr -s ' ')
[ "$got" = " a \n b \n" ] || { echo "installed zet gave: $got"; exit 1; }
if command -v man >/dev/null; then
  page=$(MANPATH="$prefix/share/man" man -P cat zet 2>/dev/null)  # no pipe into grep -q, which ends it early
  grep -q "convert text between DOS and UNIX" <<<"$page"
fi
echo "installed and ran $prefix/bin/zet"
