"""The service under systemd itself: a bare Debian 12 with systemd and the
packages, booted with systemd as its first process (in namespaces of its
own: processes, mounts, network, host name, IPC, control groups). The unit
the package enabled starts with its whole sandbox and tells systemd it is
ready; its server runs as _quendar with no capabilities, no new privileges
and the system-call filter; a session over its loopback reaches the Search
Menu, its program runs as _quendar too; Break ends the program and the page
hears so; `systemctl stop` stops the unit and leaves no process of it."""

import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import time

from package_support import BUILD, MIRROR, SOURCE, check, mirror_reachable, need_programs, need_root, \
    packages, run, skip

sys.path.insert(0, os.path.join(SOURCE, "tests", "hosts"))

WORK = os.path.join(BUILD, "package-booted")
ROOT = os.path.join(WORK, "root")
CACHE = os.path.join(BUILD, "package-cache", "bookworm-minbase.tgz")
# Units a booted container has no use for; masked so that the boot is short.
QUIET = ["getty@tty1.service", "console-getty.service", "systemd-logind.service", "e2scrub_reap.service",
         "systemd-timesyncd.service", "apt-daily.timer", "apt-daily-upgrade.timer"]

# Run by `unshare` in the new namespaces: the root made a mount point of
# its own with /proc, /sys, the control groups, /run, a /dev with a
# pseudo-terminal instance of its own, then made the root (pivot_root, so
# that systemd can make the units' mount namespaces) and systemd started.
BOOT = r"""
set -e
R="$1"
mount --make-rprivate /
mount --bind "$R" "$R"
mount -t proc proc "$R/proc"
mount -t sysfs -o ro sysfs "$R/sys"
mount -t cgroup2 cgroup2 "$R/sys/fs/cgroup"
mount -t tmpfs -o mode=0755 tmpfs "$R/run"
mount -t tmpfs -o mode=0755 tmpfs "$R/dev"
mkdir -p "$R/dev/pts" "$R/dev/shm" "$R/oldroot"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$R/dev/pts"
ln -s pts/ptmx "$R/dev/ptmx"
for device in null zero full random urandom tty; do
  touch "$R/dev/$device"
  mount --bind "/dev/$device" "$R/dev/$device"
done
cd "$R"
pivot_root . oldroot
umount -l /oldroot
rmdir /oldroot
exec /usr/bin/env -i container=quendar-test /lib/systemd/systemd --system --log-target=journal
"""

# Run inside the booted system's network: a session to the Search Menu,
# then Break. Prints what it saw as one line of key=value words.
CLIENT = r"""
import asyncio, sys
sys.path.insert(0, sys.argv[1])
from terminal_socket import TerminalSocket

async def main():
    s = await TerminalSocket.open("127.0.0.1", 8080, "127.0.0.1:8080", "booted")
    await s.wait_for("WELCOME TO THE", 30)
    await s.wait_for("Type I or S", 30)
    s.send(b"S\r")
    await s.wait_for("Search Menu", 30)
    print("search-menu=yes", flush=True)
    sys.stdin.readline()
    s.send(b"\x03")
    end = asyncio.get_running_loop().time() + 30
    while not any(m.get("reason") == "program" for m in s.messages) and s.lost is None:
        if asyncio.get_running_loop().time() > end:
            break
        await asyncio.sleep(0.05)
    print("ended=" + ",".join(str(m.get("reason")) for m in s.messages if m.get("reason")), flush=True)
    await s.close()

asyncio.run(main())
"""


MARK = b"container=quendar-test"


def booted_inits():
    """The systemd processes these tests booted (their environment says so),
    an earlier run's included."""
    found = []
    for entry in glob.glob("/proc/[0-9]*/environ"):
        try:
            with open(entry, "rb") as environ:
                if MARK in environ.read().split(b"\0"):
                    found.append(int(entry.split("/")[2]))
        except OSError:
            pass
    return found


def cleanup(init=None):
    if init is not None and init.poll() is None:
        init.kill()
        init.wait(timeout=30)
    # Killing the first process of a process namespace ends all of it; the
    # mounts go with the namespace.
    for pid in booted_inits():
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    if os.path.exists(WORK):
        subprocess.run(["rm", "-rf", "--one-file-system", WORK], check=True)


def in_root(*command, timeout=600):
    return run(["chroot", ROOT] + list(command), timeout=timeout,
               env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8", "DEBIAN_FRONTEND": "noninteractive"})


def make_root(debs):
    os.makedirs(WORK)
    if not os.path.exists(CACHE):
        skip("no bookworm tarball yet (package_chroot_setup makes it)")
    run(["debootstrap", "--variant=minbase", "--unpack-tarball=" + CACHE, "bookworm", ROOT, MIRROR], timeout=1800)
    shutil.copy("/etc/resolv.conf", os.path.join(ROOT, "etc/resolv.conf"))
    incoming = os.path.join(ROOT, "tmp/debs")
    os.makedirs(incoming)
    names = []
    for name in ("quendar", "quendar-web"):
        names.append(os.path.basename(debs[name]))
        shutil.copy(debs[name], incoming)
    run(["mount", "-t", "proc", "proc", os.path.join(ROOT, "proc")])
    try:
        in_root("apt-get", "update", "-qq")
        in_root("sh", "-c", "cd /tmp/debs && apt-get install -y -qq --no-install-recommends systemd systemd-sysv "
                "dbus procps " + " ".join("./" + name for name in names), timeout=1200)
    finally:
        run(["umount", os.path.join(ROOT, "proc")])
    in_root("systemctl", "mask", *QUIET)
    check(in_root("systemctl", "is-enabled", "quendar-web.service").stdout.strip() == "enabled",
          "the package did not enable quendar-web.service")


class Booted:
    """The booted system: `init` the unshare process, `pid` systemd's
    process on this side."""

    def __init__(self):
        self.init = subprocess.Popen(["unshare", "--pid", "--fork", "--kill-child", "--mount", "--uts", "--ipc",
                                      "--cgroup", "--net", "sh", "-c", BOOT, "boot", ROOT],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.pid = None
        deadline = time.monotonic() + 30
        while self.pid is None and time.monotonic() < deadline:
            if self.init.poll() is not None:
                check(False, "the boot failed: %s" % self.init.stdout.read())
            try:
                with open("/proc/%d/task/%d/children" % (self.init.pid, self.init.pid)) as listed:
                    children = listed.read().split()
            except OSError:
                children = []
            for child in children:
                try:
                    if os.readlink("/proc/%s/exe" % child).endswith("/systemd"):
                        self.pid = int(child)
                except OSError:
                    pass
            time.sleep(0.1)
        check(self.pid is not None, "systemd did not start")

    def command(self, *args, timeout=60, check_status=True):
        return run(["nsenter", "-t", str(self.pid), "-m", "-p", "-n", "-u", "-i", "-r", "-w"] + list(args),
                   timeout=timeout, check_status=check_status)

    def wait_active(self, unit, seconds):
        deadline = time.monotonic() + seconds
        state = ""
        while time.monotonic() < deadline:
            state = self.command("systemctl", "is-active", unit, check_status=False).stdout.strip()
            if state in ("active", "failed"):
                break
            time.sleep(0.2)
        return state

    def journal(self, unit):
        return self.command("journalctl", "-b", "-u", unit, "--no-pager", "-o", "cat", check_status=False).stdout


def status_of(booted, pid):
    return booted.command("cat", "/proc/%s/status" % pid).stdout


def field(status, name):
    found = re.search(r"^%s:\s+(.*)$" % name, status, re.M)
    return found.group(1).strip() if found else ""


def main():
    need_root("booting systemd in namespaces")
    need_programs("debootstrap", "chroot", "unshare", "nsenter", "mount")
    # In a chroot, where / is no mount point, a mount namespace cannot make
    # its root private, and so the system cannot be booted there.
    probe = subprocess.run(["unshare", "--mount", "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        skip("cannot make a mount namespace here: " + probe.stderr.strip())
    debs = packages()
    if not mirror_reachable():
        skip("the Debian mirror %s cannot be reached (systemd comes from it)" % MIRROR)
    cleanup()
    booted = None
    try:
        make_root(debs)
        booted = Booted()
        state = booted.wait_active("quendar-web.service", 60)
        check(state == "active", "quendar-web.service is %r:\n%s" % (state, booted.journal("quendar-web.service")))
        uid = booted.command("id", "-u", "_quendar").stdout.strip()
        main_pid = booted.command("systemctl", "show", "-p", "MainPID", "--value", "quendar-web.service").stdout.strip()
        server = status_of(booted, main_pid)
        check(field(server, "Uid").split() == [uid] * 4, "the server runs as %r, not _quendar" % field(server, "Uid"))
        check(field(server, "CapEff") == "0000000000000000" and field(server, "CapBnd") == "0000000000000000",
              "the server holds capabilities: %s / %s" % (field(server, "CapEff"), field(server, "CapBnd")))
        check(field(server, "NoNewPrivs") == "1" and field(server, "Seccomp") == "2",
              "the server runs without no-new-privileges or its call filter: %s / %s"
              % (field(server, "NoNewPrivs"), field(server, "Seccomp")))

        client = subprocess.Popen(["nsenter", "-t", str(booted.pid), "-n", sys.executable, "-c", CLIENT,
                                   os.path.join(SOURCE, "tests", "hosts")],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            seen = client.stdout.readline().strip()
            check(seen == "search-menu=yes", "the session did not reach the Search Menu: %r %s\n%s"
                  % (seen, client.stderr.read() if client.poll() is not None else "",
                     booted.journal("quendar-web.service")))
            programs = booted.command("pgrep", "-x", "-P", main_pid, "quendar", check_status=False).stdout.split()
            if len(programs) != 1:
                check(False, "not one program under the server %s: %r\n%s" % (main_pid, programs, booted.command(
                    "ps", "-eo", "pid,ppid,user,comm,args", check_status=False).stdout))
            program = status_of(booted, programs[0])
            check(field(program, "Uid").split() == [uid] * 4 and field(program, "Seccomp") == "2",
                  "the program runs as %r (call filter %s)" % (field(program, "Uid"), field(program, "Seccomp")))
            client.stdin.write("\n")
            client.stdin.flush()
            ended = client.stdout.readline().strip()
            client.wait(timeout=30)
        finally:
            if client.poll() is None:
                client.kill()
                client.wait()
        check(ended.startswith("ended=") and "program" in ended, "Break did not end the session: %r" % ended)

        booted.command("systemctl", "stop", "quendar-web.service", timeout=120)
        state = booted.command("systemctl", "is-active", "quendar-web.service", check_status=False).stdout.strip()
        check(state == "inactive", "quendar-web.service is %r after the stop" % state)
        left = booted.command("pgrep", "-u", "_quendar", check_status=False).stdout.split()
        check(not left, "processes of _quendar left after the stop: %r" % left)
        journal = booted.journal("quendar-web.service")
        check("listening on http://127.0.0.1:8080/" in journal, "the journal lacks the server's start:\n" + journal)
        print(journal[-2000:])
    finally:
        cleanup(booted.init if booted else None)


if __name__ == "__main__":
    main()
