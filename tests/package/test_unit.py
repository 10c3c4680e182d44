"""The systemd units of quendar-web, as the package installs them: both pass
`systemd-analyze verify` (the program and the manual page they name are
there) and `systemd-analyze security` rates each at most 1.5, with the
sandbox the service is promised (no capabilities, no new privileges, the
system read-only, its own /tmp and /dev, three address families, the
system-service call filter) and room for ten thousand sessions."""

import os
import re
import shutil
import tempfile

from package_support import check, extract, need_programs, packages, run

UNITS = ["quendar-web.service", "quendar-web@8081.service"]
# Settings the sandbox must keep, whatever else changes.
REQUIRED = [
    "Type=notify", "User=_quendar", "NoNewPrivileges=yes", "CapabilityBoundingSet=",
    "ProtectSystem=strict", "ProtectHome=yes", "PrivateTmp=yes", "PrivateDevices=yes",
    "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX", "SystemCallFilter=@system-service",
    "MemoryDenyWriteExecute=yes", "KillMode=mixed",
    # Once started as its user: no privileged call, of the resource calls
    # only the limits; /proc holds only processes; memory bounded; loopback only.
    "SystemCallFilter=~@privileged @resources", "SystemCallFilter=setrlimit prlimit64",
    "ProcSubset=pid", "IPAddressDeny=any", "IPAddressAllow=localhost",
]


def limit(text, name):
    found = re.search(r"^%s=(\d+)$" % name, text, re.M)
    return int(found.group(1)) if found else 0


def main():
    need_programs("systemd-analyze", "dpkg-deb", "man")
    built = packages()
    with tempfile.TemporaryDirectory(prefix="quendar-units-") as root:
        extract([built["quendar"], built["quendar-web"]], root)
        # The units beside this machine's own (the targets they are ordered
        # after), as they would be once installed.
        units = os.path.join(root, "lib/systemd/system")
        shutil.copytree("/lib/systemd/system", units, symlinks=True, dirs_exist_ok=True)
        env = dict(os.environ, MANPATH=os.path.join(root, "usr/share/man"))
        for unit in UNITS:
            text = open(os.path.join(units, re.sub(r"@.*\.", "@.", unit))).read()
            missing = [line for line in REQUIRED if not re.search("^" + re.escape(line) + "$", text, re.M)]
            check(not missing, "%s lacks %r" % (unit, missing))
            check(re.search(r"^MemoryMax=\d+[KMGT]?$", text, re.M), unit + " sets no MemoryMax")
            check(limit(text, "LimitNOFILE") >= 40000 and limit(text, "TasksMax") >= 10000,
                  unit + " has no room for ten thousand sessions")
            verify = run(["systemd-analyze", "verify", "--root=" + root, "/lib/systemd/system/" + unit],
                         env=env, check_status=False)
            check(verify.returncode == 0 and not verify.stderr.strip(),
                  "systemd-analyze verify %s:\n%s%s" % (unit, verify.stdout, verify.stderr))
            security = run(["systemd-analyze", "security", "--offline=yes", "--root=" + root, unit],
                           check_status=False)
            level = re.search(r"Overall exposure level for \S+: ([0-9.]+)", security.stdout)
            check(level, "no exposure level for %s:\n%s%s" % (unit, security.stdout, security.stderr))
            print("%s: exposure %s" % (unit, level.group(1)))
            check(float(level.group(1)) <= 1.5, "%s is rated %s:\n%s" % (unit, level.group(1), security.stdout))


if __name__ == "__main__":
    main()
