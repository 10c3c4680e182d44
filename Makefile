# QUENDAR: `make run` builds and starts the program on the sample database;
# `make test` builds and runs every test. Missing Debian packages are
# installed first when run as root.

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# WERROR=ON turns compiler warnings into errors (CI builds so).
WERROR ?= OFF
RUN_PACKAGES = cmake ninja-build g++ pkg-config libncurses-dev libcli11-dev nlohmann-json3-dev
# The tests also render the manual pages (man -l) and kill quendar-db at
# each of its system calls (strace).
TEST_PACKAGES = $(RUN_PACKAGES) libgtest-dev tmux python3 man-db groff-base strace
# shellinabox: the anchor of quendar-web (the benchmark runs a daemon of its own
# on loopback); wrk drives the search page (beside an nginx, where there is one).
BENCH_PACKAGES = libbenchmark-dev sqlite3 shellinabox wrk
# libFuzzer comes with clang's runtime libraries.
FUZZ_PACKAGES = clang-16 libclang-rt-16-dev
# How long `make fuzz` runs each fuzz target, in seconds.
SECONDS ?= 60
# quendar-web and its tests: the server's libraries, the browser, the font,
# nginx and ip for the tests of several servers and hosts (nodejs and npm only
# where node is missing); brotli compresses the page when it is built; npm
# fetches the page's packages over HTTPS (ca-certificates).
WEB_SERVER_PACKAGES = libboost-dev nlohmann-json3-dev libsystemd-dev fonts-dejavu-core brotli ca-certificates
WEB_PACKAGES = $(WEB_SERVER_PACKAGES) chromium nginx iproute2
WEB_LISTEN ?= 127.0.0.1:8080
CMAKE_FLAGS = -G Ninja -DQUENDAR_WERROR=$(WERROR)
# Where `make install` puts the programs; DESTDIR=... stages them elsewhere.
PREFIX ?= /usr/local
# What `make install` put where, for `make uninstall`.
INSTALL_RECORD ?= $(BUILD)/install-record
# `make deb`: the package build's tools, and where the packages go.
DEB_PACKAGES = $(RUN_PACKAGES) dpkg-dev debhelper libsystemd-dev lintian
# The package tests: the chroot they install into, and the checks of the
# unit (systemd-analyze; nothing of systemd is enabled or started).
PACKAGE_TEST_PACKAGES = $(DEB_PACKAGES) debootstrap systemd
DEB_OUT = $(BUILD)/deb

.PHONY: install install-web uninstall deb deb-deps package-test-deps web-server-deps all run run-web test test-sanitize fuzz bench deps test-deps bench-deps fuzz-deps web-deps node-deps build clean

all: build

# Installs what is missing (as root), or says what is missing. The install
# leaves the machine's services as it found them: while it runs, a
# policy-rc.d refuses every service start (unless the machine has one of its
# own), and whatever service it enabled (a unit's link in a .wants or
# .requires folder, an init script's start link) or started is disabled and
# stopped again. One install at a time (a lock), as apt allows.
define install_missing
	@missing=""; \
	for pkg in $(1); do dpkg -s $$pkg >/dev/null 2>&1 || missing="$$missing $$pkg"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    exec 9>>/run/quendar-install-missing.lock; flock 9; \
	    seen=$$(mktemp -d); \
	    trap 'rm -rf "$$seen"; [ -z "$$made_policy" ] || rm -f /usr/sbin/policy-rc.d' EXIT INT TERM; \
	    made_policy=; \
	    if [ ! -e /usr/sbin/policy-rc.d ]; then \
	      printf '#!/bin/sh\n# No service starts while make installs packages.\nexit 101\n' >/usr/sbin/policy-rc.d; \
	      chmod 755 /usr/sbin/policy-rc.d; made_policy=1; \
	    fi; \
	    list_services() { \
	      { find /etc/systemd/system -type l \( -path '*.wants/*' -o -path '*.requires/*' \) 2>/dev/null | \
	          sed 's|.*/|unit:|'; \
	        ls /etc/rc[1-5S].d 2>/dev/null | sed -n 's/^S[0-9]*/rc:/p'; } | sort -u >"$$1.enabled"; \
	      if [ -d /run/systemd/system ]; then \
	        systemctl list-units --type=service --state=running --no-legend --no-pager --plain | cut -d' ' -f1; \
	      fi | sort -u >"$$1.running"; \
	    }; \
	    list_services "$$seen/before"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; status=$$?; \
	    list_services "$$seen/after"; \
	    for entry in $$(comm -13 "$$seen/before.enabled" "$$seen/after.enabled"); do \
	      name=$${entry#*:}; \
	      case $$entry in \
	        unit:*) echo "Disabling $$name (enabled by the install)"; \
	                if command -v systemctl >/dev/null; then systemctl disable --quiet "$$name"; \
	                else find /etc/systemd/system -type l \( -path "*.wants/$$name" -o -path "*.requires/$$name" \) \
	                  -delete; fi ;; \
	        rc:*) echo "Disabling the init script $$name (enabled by the install)"; \
	              update-rc.d "$$name" disable >/dev/null 2>&1 ;; \
	      esac; \
	    done; \
	    for unit in $$(comm -13 "$$seen/before.running" "$$seen/after.running"); do \
	      echo "Stopping $$unit (started by the install)"; systemctl stop "$$unit"; \
	    done; \
	    exit $$status; \
	  else \
	    echo "Missing Debian packages:$$missing (install them, or run make as root)"; exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install_missing,$(RUN_PACKAGES))

test-deps:
	$(call install_missing,$(TEST_PACKAGES))

bench-deps: test-deps
	$(call install_missing,$(BENCH_PACKAGES))

web-deps: deps
	$(call install_missing,$(WEB_PACKAGES))
	@if ! command -v npm >/dev/null 2>&1; then $(MAKE) --no-print-directory node-deps; fi

# What quendar-web itself needs, without its tests' browser and proxy.
web-server-deps: deps
	$(call install_missing,$(WEB_SERVER_PACKAGES))
	@if ! command -v npm >/dev/null 2>&1; then $(MAKE) --no-print-directory node-deps; fi

node-deps:
	$(call install_missing,nodejs npm)

# Only the program and the sample database: no test packages needed. The
# program runs in a folder of its own (its PRINTER.TXT there) and reads the
# database by name, so a rebuild that swaps the folder in is used at once.
run: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target quendar sample_db
	@mkdir -p $(BUILD)/run
	@cd $(BUILD)/run && exec ../quendar -d '$(abspath $(BUILD))/sample-db'

# Everything, tests included.
build: test-deps web-deps package-test-deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DQUENDAR_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The web server on the sample database, at WEB_LISTEN.
# From a root shell the server runs as WEB_USER (sessions never run as root).
WEB_USER ?= nobody
run-web: build
	@exec $(BUILD)/quendar-web --listen $(WEB_LISTEN) --database $(BUILD)/sample-db \
	  $$([ "$$(id -u)" = 0 ] && echo --user $(WEB_USER))

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer;
# any report fails the run. The package tests are left out: they build and
# install the packages from the source, never the sanitized programs, so the
# run of `make test` has checked them.
test-sanitize: test-deps web-deps
	@cmake -S . -B $(BUILD)-asan $(CMAKE_FLAGS) -DQUENDAR_TESTS=ON -DQUENDAR_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	@cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -LE package

fuzz-deps: test-deps
	$(call install_missing,$(FUZZ_PACKAGES))

# Every fuzz target under libFuzzer (with the sanitizers) for $(SECONDS)
# seconds each, in $(BUILD)-fuzz; crash inputs are kept in its crashes/.
fuzz: fuzz-deps
	@FUZZ_BUILD=$(abspath $(BUILD))-fuzz FUZZ_JOBS=$(JOBS) bash tests/fuzz/run_fuzzers.sh $(SECONDS)

# The programs, the sample database, the manual pages, the README and the
# licence under PREFIX (default /usr/local); DESTDIR stages them elsewhere.
# What was put where is recorded in $(INSTALL_RECORD) for `make uninstall`.
install: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target quendar quendar-db sample_db
	@DESTDIR=$(DESTDIR) cmake -DACTION=install -DBUILD=$(BUILD) -DRECORD=$(INSTALL_RECORD) \
	  -DCOMPONENTS=default -P cmake/tracked_install.cmake

# All of the above, and quendar-web with its page (share/quendar/web) and
# its manual page; the installed quendar-web finds its page, and runs the
# quendar installed beside it.
install-web: web-server-deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target quendar quendar-db sample_db quendar-web quendar_web_page
	@DESTDIR=$(DESTDIR) cmake -DACTION=install -DBUILD=$(BUILD) -DRECORD=$(INSTALL_RECORD) \
	  "-DCOMPONENTS=default;web" -P cmake/tracked_install.cmake

# Takes back what `make install` and `make install-web` put: their files,
# and the folders they made that are empty again.
uninstall:
	@cmake -DACTION=uninstall -DRECORD=$(INSTALL_RECORD) -P cmake/tracked_install.cmake

# The Debian packages quendar and quendar-web (and their -dbgsym packages)
# in $(DEB_OUT), built by debian/ on a copy of the tree (its files as git
# has them, uncommitted changes included): the tree itself is left as it
# was. The page's npm packages come from its lock file, through a cache
# kept in $(DEB_OUT).
deb: deb-deps web-server-deps
	@rm -rf $(DEB_OUT)/source && mkdir -p $(DEB_OUT)/source/quendar
	@if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then \
	  git ls-files -z --cached --others --exclude-standard | \
	    tar -c --null -T - --ignore-failed-read 2>/dev/null | tar -x -C $(DEB_OUT)/source/quendar; \
	else \
	  tar -c --exclude='./build*' --exclude=node_modules . | tar -x -C $(DEB_OUT)/source/quendar; \
	fi
	@cd $(DEB_OUT)/source/quendar && npm_config_cache=$(abspath $(DEB_OUT))/npm-cache \
	  dpkg-buildpackage -b -us -uc -J$(JOBS) >../build.log 2>&1 || \
	  { tail -40 ../build.log; echo "The package build failed: $(DEB_OUT)/source/build.log"; exit 1; }
	@rm -f $(DEB_OUT)/*.deb $(DEB_OUT)/*.buildinfo $(DEB_OUT)/*.changes
	@mv $(DEB_OUT)/source/*.deb $(DEB_OUT)/source/*.buildinfo $(DEB_OUT)/source/*.changes $(DEB_OUT)/
	@rm -rf $(DEB_OUT)/source/quendar
	@ls -1 $(DEB_OUT)/*.deb
	@lintian --fail-on error $(DEB_OUT)/*.changes

deb-deps:
	$(call install_missing,$(DEB_PACKAGES))

package-test-deps:
	$(call install_missing,$(PACKAGE_TEST_PACKAGES))

bench: bench-deps build
	@python3 bench/run_all.py $(BUILD)

clean:
	rm -rf $(BUILD)
