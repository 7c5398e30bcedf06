# A thin wrapper around CMake; CMakePresets.json holds the real configuration.
# CMAKE_OPTIONS passes more to the configure step, e.g. a build without the
# tests and the benchmarks:
#   make CMAKE_OPTIONS="-DBUILD_TESTING=OFF -DKAVORIN_BENCH=OFF"
PRESET ?= default
PREFIX ?= /usr/local
DESTDIR ?=
CMAKE_OPTIONS ?=
JOBS ?= $(shell nproc)
# CMake's own make runs below this one: no "Entering directory" lines from it.
MAKEFLAGS += --no-print-directory
BUILD_DIR = build
ifeq ($(PRESET),sanitize)
BUILD_DIR = build-sanitize
endif

.PHONY: all build configure run test bench install uninstall deb format format-check lint clean

all: build

# CMake's own output goes to configure.log (shown in full when configuring
# fails); the summary of the optional parts is shown every time.
configure:
	@mkdir -p $(BUILD_DIR)
	@cmake --preset $(PRESET) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_OPTIONS) \
	    >$(BUILD_DIR)/configure.log || { cat $(BUILD_DIR)/configure.log; exit 1; }
	@cat $(BUILD_DIR)/optional-parts.txt

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./build/kavorin

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS)

bench: build
	./build/bench/kavorin_bench
	bash bench/terminal_bytes.sh build/kavorin

# Stripped, into $(DESTDIR)$(PREFIX); the list of the files installed (with
# DESTDIR, which CMake's own install_manifest.txt leaves out) is kept for
# make uninstall.
install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix $(PREFIX) --strip
	while IFS= read -r file || [ -n "$$file" ]; do printf '%s%s\n' "$(DESTDIR)" "$$file"; done \
	    <build/install_manifest.txt >build/installed_files.txt

# Removes exactly the files the last make install put in place.
uninstall:
	cmake -DMANIFEST=build/installed_files.txt -P packaging/uninstall.cmake

# The Debian package, build/kavorin_VERSION_ARCH.deb.
deb: build
	rm -f build/kavorin_*.deb
	cd build && cpack -G DEB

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
