"""The packages on a bare Debian 12: a minbase bookworm made by debootstrap
in the build folder, the packages installed into it with apt as a user
would (`apt-get install ./quendar*.deb`, their dependencies from the
mirror), then each program's --version and the sample database checked,
and the gateway started by root as the package's configuration file says:
it serves its page and /healthz as the system user _quendar, and ends with
status 0 on SIGTERM; the Makefile's install of missing packages leaves
the chroot's services as it found them; at last the packages are purged
and leave nothing.

    test_chroot.py setup | programs | gateway | services | purge | cleanup

setup makes the chroot (from a base tarball cached in the build folder, so
that a rerun downloads nothing of the base), cleanup unmounts and removes
all of it; programs and gateway need setup's chroot. No service is started
inside it (there is no init, and a policy-rc.d refuses every start)."""

import glob
import http.client
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

from package_support import BUILD, MIRROR, SOURCE, check, mirror_reachable, need_programs, need_root, \
    packages, run, skip

WORK = os.path.join(BUILD, "package-chroot")
ROOT = os.path.join(WORK, "root")
READY = os.path.join(WORK, "ready")
CACHE = os.path.join(BUILD, "package-cache", "bookworm-minbase.tgz")


def in_root(*command, timeout=120, check_status=True):
    return run(["chroot", ROOT] + list(command), timeout=timeout, check_status=check_status,
               env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8",
                    "DEBIAN_FRONTEND": "noninteractive"})


def mounts_under(path):
    found = []
    with open("/proc/self/mounts") as table:
        for line in table:
            point = line.split()[1].replace("\\040", " ")
            if point == path or point.startswith(path + "/"):
                found.append(point)
    return sorted(found, reverse=True)


def processes_in_root():
    real = os.path.realpath(ROOT)
    found = []
    for entry in glob.glob("/proc/[0-9]*/root"):
        try:
            if os.readlink(entry) == real:
                found.append(int(entry.split("/")[2]))
        except OSError:
            pass
    return found


def cleanup():
    if not os.path.exists(WORK):
        return
    # Whatever a failed run left running in the chroot was started by these
    # tests.
    for pid in processes_in_root():
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    real = os.path.realpath(ROOT)
    for point in mounts_under(real):
        if subprocess.run(["umount", point]).returncode != 0:
            subprocess.run(["umount", "-l", point])
    check(not mounts_under(real), "still mounted under %s: %r" % (real, mounts_under(real)))
    subprocess.run(["rm", "-rf", "--one-file-system", WORK], check=True)


def base_tarball():
    if os.path.exists(CACHE):
        return
    os.makedirs(os.path.dirname(CACHE), exist_ok=True)
    scratch = os.path.join(WORK, "tarball")
    partial = CACHE + ".partial"
    run(["debootstrap", "--variant=minbase", "--make-tarball=" + partial, "bookworm", scratch, MIRROR],
        timeout=1800)
    os.rename(partial, CACHE)
    shutil.rmtree(scratch, ignore_errors=True)


def setup():
    need_root("making a chroot")
    need_programs("debootstrap", "chroot", "mount")
    debs = packages()
    if not mirror_reachable():
        skip("the Debian mirror %s cannot be reached (the chroot's packages come from it)" % MIRROR)
    cleanup()
    os.makedirs(WORK)
    base_tarball()
    run(["debootstrap", "--variant=minbase", "--unpack-tarball=" + CACHE, "bookworm", ROOT, MIRROR],
        timeout=1800)
    shutil.copy("/etc/resolv.conf", os.path.join(ROOT, "etc/resolv.conf"))
    with open(os.path.join(ROOT, "usr/sbin/policy-rc.d"), "w") as policy:
        policy.write("#!/bin/sh\n# Nothing starts in this chroot.\nexit 101\n")
    os.chmod(os.path.join(ROOT, "usr/sbin/policy-rc.d"), 0o755)
    # /proc, and pseudo-terminals of the chroot's own (a devpts instance
    # apart from the host's).
    run(["mount", "-t", "proc", "proc", os.path.join(ROOT, "proc")])
    os.makedirs(os.path.join(ROOT, "dev/pts"), exist_ok=True)
    run(["mount", "-t", "devpts", "-o", "newinstance,ptmxmode=0666,mode=0620", "devpts",
         os.path.join(ROOT, "dev/pts")])
    ptmx = os.path.join(ROOT, "dev/ptmx")
    if os.path.lexists(ptmx):
        os.remove(ptmx)
    os.symlink("pts/ptmx", ptmx)

    incoming = os.path.join(ROOT, "tmp/debs")
    os.makedirs(incoming)
    for path in debs.values():
        shutil.copy(path, incoming)
    in_root("apt-get", "update", "-qq", timeout=600)
    names = sorted(os.path.basename(path) for path in debs.values())
    in_root("sh", "-c", "cd /tmp/debs && apt-get install -y -qq " + " ".join("./" + name for name in names),
            timeout=1200)
    open(READY, "w").close()


def need_chroot():
    if not os.path.exists(READY):
        skip("no chroot with the packages installed (package_chroot_setup makes it)")


def project_version():
    text = open(os.path.join(SOURCE, "CMakeLists.txt")).read()
    return re.search(r"project\(quendar VERSION ([0-9.]+)", text).group(1)


def programs():
    need_chroot()
    version = project_version()
    for program in ["quendar", "quendar-db", "quendar-web"]:
        shown = in_root(program, "--version").stdout
        check(version in shown, "%s --version shows %r, not %s" % (program, shown, version))
    in_root("quendar-db", "check", "/usr/share/quendar/sample-db")
    user = in_root("getent", "passwd", "_quendar", check_status=False).stdout.strip().split(":")
    check(len(user) == 7, "no user _quendar: %r" % user)
    check(user[5] == "/nonexistent" and user[6] == "/usr/sbin/nologin", "_quendar can log in: %r" % user)
    check(not os.path.exists(os.path.join(ROOT, "nonexistent")), "_quendar was given a home folder")
    check(in_root("getent", "group", "_quendar", check_status=False).returncode == 0, "no group _quendar")
    status = in_root("dpkg-query", "-W", "-f", "${Conffiles}", "quendar-web").stdout
    check("/etc/quendar/quendar-web.conf" in status, "the configuration file is not a conffile: %r" % status)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def get(port, path):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    try:
        connection.request("GET", path)
        answer = connection.getresponse()
        return answer.status, answer.read()
    finally:
        connection.close()


def wait_for_health(server, port):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if server.poll() is not None:
            check(False, "quendar-web ended with %s: %s" % (server.returncode, server.stderr.read()))
        try:
            return get(port, "/healthz")
        except OSError:
            time.sleep(0.1)
    check(False, "quendar-web did not answer within 30 s")


def gateway():
    need_chroot()
    shown = in_root("quendar-web", "--help").stdout
    if "--config" not in shown or "--user" not in shown:
        skip("the installed quendar-web has no --config and --user yet")
    uid = int(in_root("id", "-u", "_quendar").stdout)
    # The unit's cache folder, as systemd makes it.
    work = os.path.join(ROOT, "var/cache/quendar-web")
    os.makedirs(work, mode=0o700, exist_ok=True)
    os.chown(work, uid, uid)
    port = free_port()
    server = subprocess.Popen([shutil.which("chroot"), ROOT, "/usr/bin/quendar-web", "--config", "/etc/quendar/quendar-web.conf",
                               "--listen", "127.0.0.1:%d" % port],
                              env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"},
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        status, body = wait_for_health(server, port)
        check(status == 200 and body.strip() == b"ok", "/healthz answered %d %r" % (status, body))
        with open("/proc/%d/status" % server.pid) as process:
            ids = re.search(r"^Uid:\s+(.*)$", process.read(), re.M).group(1).split()
        check(ids == [str(uid)] * 4, "quendar-web runs as %r, not as _quendar (%d)" % (ids, uid))
        status, body = get(port, "/")
        check(status == 200 and b"<html" in body.lower(), "the page was not served: %d" % status)
        server.send_signal(signal.SIGTERM)
        server.wait(timeout=30)
        check(server.returncode == 0, "quendar-web ended with %d after SIGTERM: %s"
              % (server.returncode, server.stderr.read()))
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()


def enabled_links():
    """What starts at boot: the units' links in .wants and .requires
    folders, and the init scripts' start links."""
    found = set(glob.glob(os.path.join(ROOT, "etc/systemd/system/*.wants/*")))
    found |= set(glob.glob(os.path.join(ROOT, "etc/systemd/system/*.requires/*")))
    found |= set(glob.glob(os.path.join(ROOT, "etc/rc[2-5].d/S*")))
    return found


def services():
    """The Makefile's install of missing packages leaves the services as it
    found them: cron (and the mail server it brings), installed by it into
    the chroot (which has no policy-rc.d of its own for this), is neither
    started nor left enabled, as a unit or as an init script, and the
    policy-rc.d it used is gone."""
    need_chroot()
    policy = os.path.join(ROOT, "usr/sbin/policy-rc.d")
    in_root("apt-get", "install", "-y", "-qq", "make", timeout=600)
    before = enabled_links()
    os.remove(policy)
    try:
        os.makedirs(os.path.join(ROOT, "tmp/make"), exist_ok=True)
        shutil.copy(os.path.join(SOURCE, "Makefile"), os.path.join(ROOT, "tmp/make/Makefile"))
        result = in_root("make", "-C", "/tmp/make", "--no-print-directory",
                         "--eval", "services-check: ; $(call install_missing,cron)", "services-check", timeout=600)
        print(result.stdout)
        check(not os.path.lexists(policy), "the install left its policy-rc.d")
        check(os.path.exists(os.path.join(ROOT, "usr/sbin/cron")), "cron was not installed")
        after = enabled_links()
        check(after == before, "the install left enabled: %r" % sorted(after - before))
        running = processes_in_root()
        check(not running, "the install left processes running in the chroot: %r" % running)
    finally:
        with open(policy, "w") as kept:
            kept.write("#!/bin/sh\nexit 101\n")
        os.chmod(policy, 0o755)


def purge():
    """Last: the packages go again with apt-get purge, and take their files,
    the configuration file included, with them."""
    need_chroot()
    names = sorted(os.path.basename(path).split("_")[0] for path in glob.glob(os.path.join(ROOT, "tmp/debs/*.deb")))
    in_root("apt-get", "purge", "-y", "-qq", *names, timeout=600)
    left = [path for path in ["etc/quendar", "usr/bin/quendar", "usr/bin/quendar-web", "usr/share/quendar",
                              "lib/systemd/system/quendar-web.service", "usr/lib/sysctl.d/quendar-web.conf"]
            if os.path.lexists(os.path.join(ROOT, path))]
    check(not left, "left after the purge: %r" % left)


if __name__ == "__main__":
    {"setup": setup, "programs": programs, "gateway": gateway, "services": services, "purge": purge,
     "cleanup": cleanup}[sys.argv[1]]()
