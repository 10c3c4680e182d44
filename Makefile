# QUENDAR: `make run` builds and starts the program on the sample database;
# `make test` builds and runs every test. Missing Debian packages are
# installed first when run as root.

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES = cmake ninja-build g++ pkg-config libncurses-dev libgtest-dev tmux python3
BENCH_PACKAGES = libbenchmark-dev

.PHONY: all run test bench deps bench-deps configure build clean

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
	$(call install_missing,$(PACKAGES))

bench-deps: deps
	$(call install_missing,$(BENCH_PACKAGES))

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@cd $(BUILD)/sample-db && exec ../quendar

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: bench-deps configure
	@cmake --build $(BUILD) -j $(JOBS)
	@python3 bench/run_all.py $(BUILD)

clean:
	rm -rf $(BUILD)
