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
BENCH_PACKAGES = libbenchmark-dev sqlite3
# libFuzzer comes with clang's runtime libraries.
FUZZ_PACKAGES = clang-16 libclang-rt-16-dev
# How long `make fuzz` runs each fuzz target, in seconds.
SECONDS ?= 60
# quendar-web and its tests: the server's libraries, the browser, the font,
# the proxy of the two-server test (nodejs and npm only where node is missing).
WEB_SERVER_PACKAGES = libboost-dev fonts-dejavu-core
WEB_PACKAGES = $(WEB_SERVER_PACKAGES) chromium nginx
WEB_LISTEN ?= 127.0.0.1:8080
CMAKE_FLAGS = -G Ninja -DQUENDAR_WERROR=$(WERROR)
# Where `make install` puts the programs; DESTDIR=... stages them elsewhere.
PREFIX ?= /usr/local

.PHONY: install install-web web-server-deps all run run-web test test-sanitize fuzz bench deps test-deps bench-deps fuzz-deps web-deps node-deps build clean

all: build

# Installs what is missing (as root), or says what is missing.
define install_missing
	@missing=""; \
	for pkg in $(1); do dpkg -s $$pkg >/dev/null 2>&1 || missing="$$missing $$pkg"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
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
build: test-deps web-deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DQUENDAR_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The web server on the sample database, at WEB_LISTEN.
run-web: build
	@exec $(BUILD)/quendar-web --listen $(WEB_LISTEN) --database $(BUILD)/sample-db

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer;
# any report fails the run.
test-sanitize: test-deps web-deps
	@cmake -S . -B $(BUILD)-asan $(CMAKE_FLAGS) -DQUENDAR_TESTS=ON -DQUENDAR_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	@cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

fuzz-deps: test-deps
	$(call install_missing,$(FUZZ_PACKAGES))

# Every fuzz target under libFuzzer (with the sanitizers) for $(SECONDS)
# seconds each, in $(BUILD)-fuzz; crash inputs are kept in its crashes/.
fuzz: fuzz-deps
	@FUZZ_BUILD=$(abspath $(BUILD))-fuzz FUZZ_JOBS=$(JOBS) bash tests/fuzz/run_fuzzers.sh $(SECONDS)

# The programs, the sample database, the manual pages, the README and the
# licence under PREFIX (default /usr/local); DESTDIR stages them elsewhere.
install: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target quendar quendar-db sample_db
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD)

# All of the above, and quendar-web with its page (share/quendar/web); the
# installed quendar-web finds both, and runs the quendar installed beside it.
install-web: web-server-deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target quendar quendar-db sample_db quendar-web quendar_web_page
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD)
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD) --component web

bench: bench-deps build
	@python3 bench/run_all.py $(BUILD)

clean:
	rm -rf $(BUILD)
