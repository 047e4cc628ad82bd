#!/usr/bin/env bash
# The README's recipe for a corpus spread over several machines, run as written:
# GNU parallel sends each file over ssh, zet converts it in place there, and
# parallel brings it back. The machine is an sshd on 127.0.0.1 started here for
# the test, with a key of its own; skipped when it cannot start.
# Arguments: the zet binary, the source folder.
set -uo pipefail
zet_dir=$(cd "$(dirname "$1")" && pwd)
zet=$zet_dir/$(basename "$1")
skip() { echo "SKIP: $*"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for tool in parallel rsync ssh ssh-keygen; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
sshd=$(command -v sshd || echo /usr/sbin/sshd)
[ -x "$sshd" ] || skip "sshd is not installed"

work=$(mktemp -d)
cleanup() {
  [ -f "$work/sshd.pid" ] && kill "$(cat "$work/sshd.pid")" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key" || skip "no host key"
ssh-keygen -q -t ed25519 -N '' -f "$work/user_key" || skip "no user key"
cp "$work/user_key.pub" "$work/authorized_keys"
chmod 600 "$work/authorized_keys"
[ "$(id -u)" = 0 ] && mkdir -p /run/sshd  # the privilege separation folder

# The session's PATH finds the zet under test, as an installed zet would be found.
port=""
for try in 1 2 3 4 5; do
  candidate=$((20000 + RANDOM % 40000))
  cat > "$work/sshd_config" <<EOF
Port $candidate
ListenAddress 127.0.0.1
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PidFile $work/sshd.pid
SetEnv PATH=$zet_dir:/usr/local/bin:/usr/bin:/bin
EOF
  "$sshd" -f "$work/sshd_config" -E "$work/sshd.log" 2>>"$work/sshd.log" || continue
  for wait in $(seq 50); do [ -s "$work/sshd.pid" ] && break; sleep 0.1; done
  ssh_command="ssh -p $candidate -i $work/user_key -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR"
  if $ssh_command 127.0.0.1 true 2>>"$work/sshd.log"; then
    port=$candidate
    break
  fi
  [ -f "$work/sshd.pid" ] && kill "$(cat "$work/sshd.pid")" 2>/dev/null
  rm -f "$work/sshd.pid"
done
[ -n "$port" ] || skip "sshd does not start here: $(tail -3 "$work/sshd.log" | tr '\n' ' ')"
export PARALLEL_SSH=$ssh_command PARALLEL_HOME=$work/parallel
mkdir -p "$PARALLEL_HOME"

# DOS text of this machine's C headers and licences, under names with a space
# and capitals, in two folders.
mkdir -p "$work/corpus/sub dir" "$work/expected/sub dir" && cd "$work/corpus" || exit 1
count=0
for f in /usr/include/stdio.h /usr/include/errno.h /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/MIT; do
  [ -f "$f" ] || continue
  count=$((count + 1))
  for name in "File $$-$count.TXT" "sub dir/part$$-$count.txt"; do
    cp "$f" "$name" && "$zet" --in-place t=unix_dos -v "$name"
    cp "$name" "../expected/$name" && "$zet" --in-place t=dos_unix -v "../expected/$name"
  done
done
[ $count -ge 2 ] || skip "too few text files on this machine"

# The recipe as the README writes it, but for the machines: 127.0.0.1, with
# two job slots.
grep -qxF '    RSYNC_OLD_ARGS=1 parallel -S 4/host1,4/host2 --wd ... --transferfile {} --return {} --cleanup \' "$2/README.md" &&
  grep -qxF '      zet --in-place t=dos_unix -v {} ::: *.txt' "$2/README.md" ||
  fail "the README holds another recipe for many machines"
# The machine's working folders lie under its ~/.parallel/tmp, which other runs
# of this test may share: the names hold this run's process number.
RSYNC_OLD_ARGS=1 parallel -S 2/127.0.0.1 --wd ... --transferfile {} --return {} --cleanup \
  zet --in-place t=dos_unix -v {} ::: *.TXT "sub dir"/*.txt
status=$?
[ $status = 0 ] || fail "parallel ended with status $status"
while IFS= read -r -d '' name; do
  cmp -s "$name" "../expected/$name" || fail "$name was not converted as one run converts it"
done < <(find . -type f -print0)
[ "$(find . -type f | wc -l)" = $((2 * count)) ] || fail "files were added or lost: $(find . -type f)"
[ -z "$(find ~/.parallel/tmp -name "*$$-*" 2>/dev/null)" ] || fail "files are left on the machine"

[ $failures = 0 ] || exit 1
echo "the recipe for many machines converted $((2 * count)) files through sshd on port $port"
