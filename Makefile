# A thin wrapper around CMake; CMakePresets.json holds the real configuration.
PRESET ?= default
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
BUILD_DIR = build
ifeq ($(PRESET),sanitize)
BUILD_DIR = build-sanitize
endif

.PHONY: all build configure run test bench install format format-check lint clean

all: build

configure:
	cmake --preset $(PRESET) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./build/kavorin

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	./build/bench/kavorin_bench
	bash bench/terminal_bytes.sh build/kavorin
	bash bench/idle_wakeups.sh build/kavorin

install: build
	cmake --install build --prefix $(PREFIX)

SOURCES = find src tests bench \( -name '*.cpp' -o -name '*.h' \)

format:
	$(SOURCES) | xargs clang-format -i

# Fails on any line that make format would change.
format-check:
	$(SOURCES) | xargs clang-format --dry-run --Werror

lint: build
	find src -name '*.cpp' | xargs -P $(JOBS) -n 4 clang-tidy -p build --quiet

clean:
	rm -rf build build-sanitize
