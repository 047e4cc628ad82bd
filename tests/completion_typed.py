#!/usr/bin/env python3
"""Types one line into an interactive bash or zsh that has zet's completion
loaded, on a terminal of its own, and prints what the shell then passes to zet:
one argument a line, in brackets. A <TAB> in the keys is the Tab key.

    completion_typed.py bash|zsh COMPLETION_FOLDER WORKING_FOLDER KEYS

zet is a shell function there that prints its arguments, so the check is of
the words as the shell reads them, quoting and all.
"""
import os
import pty
import select
import signal
import sys
import tempfile
import time


def shell_setup(shell, completions, folder, home):
    lines = []
    if shell == "bash":
        lines.append(f"source '{completions}/zet.bash'")
    else:
        lines.append(f"fpath=('{completions}' $fpath)")
        lines.append("autoload -Uz compinit && compinit -u -D")
    lines += [f"cd '{folder}'", "PS1='$ '",
              "zet() { printf '[%s]\\n' \"$@\"; echo END-OF-ZET; }", "echo READY-FOR-KEYS"]
    name = ".bashrc" if shell == "bash" else ".zshrc"
    with open(os.path.join(home, name), "w") as rc:
        rc.write("\n".join(lines) + "\n")
    return os.path.join(home, name)


def read_until(fd, marker, seconds):
    seen = b""
    end = time.time() + seconds
    while marker not in seen and time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                seen += os.read(fd, 4096)
            except OSError:
                break
    return seen


def main():
    shell, completions, folder, keys = sys.argv[1:5]
    with tempfile.TemporaryDirectory() as home:
        rc = shell_setup(shell, completions, folder, home)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "dumb", "HOME": home,
               "ZDOTDIR": home, "LC_ALL": "C"}
        argv = ["bash", "--noprofile", "--rcfile", rc, "-i"] if shell == "bash" else ["zsh", "-i"]
        pid, fd = pty.fork()
        if pid == 0:
            os.execvpe(argv[0], argv, env)
        read_until(fd, b"READY-FOR-KEYS", 10)
        # Each Tab on its own, once the shell has had time to complete.
        for part in keys.split("<TAB>")[:-1]:
            os.write(fd, part.encode() + b"\t")
            time.sleep(0.3)
        os.write(fd, keys.split("<TAB>")[-1].encode() + b"\n")
        seen = read_until(fd, b"END-OF-ZET", 10)
        # A line left open (a quote) ends with Ctrl-C, which drops what is
        # typed ahead; a shell that still does not go is killed.
        os.write(fd, b"\x03")
        time.sleep(0.1)
        os.write(fd, b"exit\n")
        for _ in range(50):
            if os.waitpid(pid, os.WNOHANG)[0] == pid:
                break
            time.sleep(0.1)
        else:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
    for line in seen.decode("utf-8", "replace").replace("\r", "").split("\n"):
        if line.startswith("["):
            print(line)


if __name__ == "__main__":
    main()
