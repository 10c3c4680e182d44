"""Hosts of a multi-host test, made of network namespaces on this machine.

One namespace holds a bridge, the switch; every other one is a host with a
single interface, eth0, plugged into the switch through a veth pair and
given its own address. A host's cable is pulled by setting its switch port
down. Everything is named after the process that made it, so that a later
run removes what a killed run left behind.
"""

import ctypes
import os
import signal
import subprocess
import time

CLONE_NEWNET = 0x40000000
NETNS_DIR = "/run/netns"
PREFIX = "qhosts-"


def ip(*args, check=True):
    return subprocess.run(["ip"] + list(args), check=check, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True)


def _pids_in(name):
    out = ip("netns", "pids", name, check=False).stdout
    return [int(p) for p in out.split()]


def _remove(name):
    """Ends every process in the namespace, then removes it."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        pids = _pids_in(name)
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        end = time.monotonic() + 5
        while _pids_in(name) and time.monotonic() < end:
            time.sleep(0.05)
        if not _pids_in(name):
            break
    ip("netns", "delete", name, check=False)


def remove_leftovers():
    """Namespaces of earlier runs whose process is gone (killed, say)."""
    try:
        names = os.listdir(NETNS_DIR)
    except FileNotFoundError:
        return
    for name in names:
        if not name.startswith(PREFIX):
            continue
        owner = name[len(PREFIX):].split("-", 1)[0]
        if owner.isdigit() and not os.path.exists("/proc/%s" % owner):
            _remove(name)


class Network:
    """A switch and hosts on the subnet 10.213.0.0/24."""

    def __init__(self):
        self.tag = "%s%d-" % (PREFIX, os.getpid())
        self.switch = self.tag + "switch"
        self.names = []
        self.hosts = {}
        self._home = None
        self._add(self.switch)
        ip("-n", self.switch, "link", "add", "br0", "type", "bridge")
        ip("-n", self.switch, "link", "set", "br0", "up")

    def _add(self, name):
        ip("netns", "add", name)
        self.names.append(name)
        ip("-n", name, "link", "set", "lo", "up")

    def add_host(self, short, address):
        """A host `short` at 10.213.0.`address`; its namespace's name."""
        name = self.tag + short
        self._add(name)
        port = "p-" + short
        ip("-n", self.switch, "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", name)
        ip("-n", self.switch, "link", "set", port, "master", "br0", "up")
        ip("-n", name, "addr", "add", "10.213.0.%d/24" % address, "dev", "eth0")
        ip("-n", name, "link", "set", "eth0", "up")
        self.hosts[short] = name
        return name

    def address(self, short):
        out = ip("-n", self.hosts[short], "-o", "-4", "addr", "show", "dev", "eth0").stdout
        return out.split("inet ", 1)[1].split("/", 1)[0]

    def cut(self, short):
        """Pulls the host's cable: its switch port goes down."""
        ip("-n", self.switch, "link", "set", "p-" + short, "down")

    def run(self, short, args, **kwargs):
        """Starts a program on a host."""
        return subprocess.Popen(["ip", "netns", "exec", self.hosts[short]] + list(args), **kwargs)

    def enter(self, short):
        """Moves this process onto a host, for the sockets it opens from now on."""
        libc = ctypes.CDLL(None, use_errno=True)
        if self._home is None:
            self._home = os.open("/proc/self/ns/net", os.O_RDONLY | os.O_CLOEXEC)
        fd = os.open(os.path.join(NETNS_DIR, self.hosts[short]), os.O_RDONLY | os.O_CLOEXEC)
        try:
            if libc.setns(fd, CLONE_NEWNET) != 0:
                raise OSError(ctypes.get_errno(), "setns " + short)
        finally:
            os.close(fd)

    def leave(self):
        """Back to the machine's own network."""
        if self._home is None:
            return
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.setns(self._home, CLONE_NEWNET) != 0:
            raise OSError(ctypes.get_errno(), "setns back")
        os.close(self._home)
        self._home = None

    def remove(self):
        self.leave()
        for name in reversed(self.names):
            _remove(name)
        self.names = []


def can_make_namespaces():
    """None when this process may make namespaces; else why not."""
    if os.geteuid() != 0:
        return "needs root to make network namespaces"
    probe = "%s%d-probe" % (PREFIX, os.getpid())
    made = ip("netns", "add", probe, check=False)
    if made.returncode != 0:
        return "cannot make a network namespace: " + made.stderr.strip()
    # Entering one takes a mount namespace whose / ip can make a slave: in a
    # chroot, where / is no mount point, making the namespace works and this
    # does not.
    entered = ip("-n", probe, "link", "set", "lo", "up", check=False)
    ip("netns", "delete", probe, check=False)
    if entered.returncode != 0:
        return "cannot enter a network namespace: " + entered.stderr.strip()
    return None
