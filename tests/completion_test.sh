#!/usr/bin/env bash
# The bash completion, driven as bash drives it (COMP_WORDS, COMP_CWORD), offers
# what each place of the command line takes; both completions, made by the
# build from the table of transformations, list exactly the transformations of
# the usage text.
# Arguments: the build folder, the zet binary, the names of the table's rows in
# order (as the build reads them, space-separated).
set -uo pipefail
completions=$(cd "$1/completion" && pwd)
zet=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
typed=$(cd "$(dirname "$0")" && pwd)/completion_typed.py
read -r -a table_names <<<"$3"
table_numbers=$(seq 1 ${#table_names[@]})
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

source "$completions/zet.bash"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
mkdir sub
touch notes.txt news.txt -- -v.txt t=x

# The words of the command line, the last one being completed; prints the
# offers, one a line, sorted.
offers() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _zet
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

expect() {  # expected offers (one string, words apart by spaces), then the words
    local want=$1 got
    shift
    got=$(offers "$@" | tr '\n' ' ' | sed 's/ $//')
    [ "$got" = "$want" ] || fail "zet ${*:2} [$#]: got '$got', want '$want'"
}

# The numbers and names of the table that begin with $2, each after $1, in the
# order of the offers.
table_offers() {
    printf '%s\n' $table_numbers "${table_names[@]}" | grep "^$2" | sed "s|^|$1|" | LC_ALL=C sort |
        tr '\n' ' ' | sed 's/ $//'
}
[ "$(table_offers "" dos_)" = dos_unix ] || fail "no table names: '$3'"
# bash splits at "=": "t=" arrives as "t" "=", "t=d" as "t" "=" "d".
expect "$(table_offers "" "")" zet t =
expect "$(table_offers "" d)" zet t = d
expect "$(table_offers "" d)" zet -v T = D
expect "$(table_offers "" 1)" zet t = 1
# Without "=" among the word breaks, and in the /t form, the key stays on.
expect "$(table_offers t= d)" zet t=d
expect "$(table_offers /t u)" zet /tu
expect "$(table_offers /T u)" zet notes.txt /Tu
# File names after i=, o=, /i, /o and by position; a folder ends in a slash.
expect "news.txt notes.txt" zet i = n
expect "-v.txt news.txt notes.txt sub/ t=x" zet o =
expect "/isub/" zet /isu
expect "/onotes.txt" zet /onot
expect "notes.txt" zet t=do not
expect "" zet w =
# Options, and the names with them at an empty word.
# Names that zet would take for options are offered only after "--".
expect "--help --in-place --keep-date --version -r -u -v -x" zet -
expect "--help" zet --h
expect "--in-place" zet --i
# After --in-place every name is a file to replace.
expect "news.txt notes.txt" zet --in-place t=do n
expect "i= news.txt notes.txt o= sub/ t= w=" zet ""
expect "-v.txt" zet -- -
expect "t=x" zet -- t
expect "i=" zet t=do i
# A path with a slash is a name: /u is no option.
got=$(offers zet /us)
[ "$got" = "/usr/" ] || fail "zet /us: got '$got', want '/usr/'"
# An argument whose first folder exists is a name, not /v or /t: zet reads it so.
got=$(offers zet /var/ | head -1)
[[ $got == /var/* ]] || fail "zet /var/: got '$got', want the names in /var"
got=$(offers zet t=do /tmp/ | grep -c '^/tmp/')
[ "$got" -gt 0 ] || fail "zet t=do /tmp/: no names in /tmp offered"
expect "/tman /tmp/" zet /tm
expect "/var/" zet -v /va

# Names the shell would split or expand, completed on a terminal as typed, and
# the words zet then gets. The names are offered as they are, and readline (or
# zsh) quotes them in the quoting the word was begun with.
touch "sub/my file.txt" "sub/it's.txt" 'sub/a$b.txt' "sub/tab	here.txt" 'sub/x;y&(z)*!`w`.txt'
typed_cases=(
    'zet t=do i=sub/my<TAB>|[t=do] [i=sub/my file.txt]'
    'zet t=do i=sub/my\ f<TAB>|[t=do] [i=sub/my file.txt]'
    'zet t=do "i=sub/my f<TAB>|[t=do] [i=sub/my file.txt]'
    "zet t=do sub/it<TAB>|[t=do] [sub/it's.txt]"
    'zet t=do o=sub/a<TAB>|[t=do] [o=sub/a$b.txt]'
    'zet t=do /isub/ta<TAB>|[t=do] [/isub/tab	here.txt]'
    'zet t=do sub/x<TAB>|[t=do] [sub/x;y&(z)*!`w`.txt]'
    'zet t=do -- sub/my<TAB>|[t=do] [--] [sub/my file.txt]'
    "zet t=do $folder/sub/my<TAB>|[t=do] [$folder/sub/my file.txt]"
)
shells=(bash)
if command -v zsh >/dev/null; then shells+=(zsh); else echo "SKIP: zsh is not installed"; fi
if ! command -v python3 >/dev/null; then
    echo "SKIP: python3 is missing, names are not completed on a terminal"
    shells=()
fi
# Each on a terminal of its own, all at once.
results=$(mktemp -d)
for shell in "${shells[@]}"; do
    for i in "${!typed_cases[@]}"; do
        python3 "$typed" "$shell" "$completions" "$folder" "${typed_cases[i]%%|*}" >"$results/$shell.$i" &
    done
done
wait
for shell in "${shells[@]}"; do
    for i in "${!typed_cases[@]}"; do
        keys=${typed_cases[i]%%|*} want=${typed_cases[i]#*|}
        got=$(tr '\n' ' ' <"$results/$shell.$i" | sed 's/ $//')
        [ "$got" = "$want" ] || fail "$shell, typing '$keys': got '$got', want '$want'"
    done
done
rm -rf "$results"

# The transformations of the usage text, in any order.
names() { tr ' ' '\n' | LC_ALL=C sort | tr '\n' ' '; }
usage_names=$("$zet" -h 2>&1 | sed -n 's/^    \([a-z_]*\) .*/\1/p' | names)
[ "$usage_names" = "$(echo "${table_names[*]}" | names)" ] ||
    fail "the usage text lists '$usage_names', the table '${table_names[*]}'"
[ "$usage_names" = "$(echo "$_zet_transformations" | names)" ] ||
    fail "bash completion lists '$_zet_transformations', the usage text '$usage_names'"
zsh_names=$(sed -n 's/^transformations=(\(.*\))$/\1/p' "$completions/_zet")
[ "$(echo "$zsh_names" | names)" = "$usage_names" ] ||
    fail "zsh completion lists '$zsh_names', the usage text '$usage_names'"
for number in $_zet_numbers; do
    # a zero-length line and "end": decode too has all it needs
    printf '`\nend\n' | "$zet" t=$number -v >/dev/null 2>&1 || fail "t=$number is no transformation"
done
if command -v zsh >/dev/null; then
    zsh -n "$completions/_zet" || fail "zsh cannot read _zet"
fi

[ $failures -eq 0 ] || exit 1
echo "completion offers as expected"
