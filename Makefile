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

# What make run, make test and make bench need from Debian (tools/install-deps
# groups), installed before configuring where it is missing;
# KAVORIN_NO_INSTALL=1 leaves the packages alone.
DEPS =
run: DEPS = build
test: DEPS = build tests web
bench: DEPS = build tests

.PHONY: all build configure run test bench bench-static install uninstall deb deb-web \
        web-package format format-check lint fuzz clean web web-run bench-web

all: build

# CMake's own output goes to configure.log (shown in full when configuring
# fails); the summary of the optional parts is shown every time.
configure:
	@$(if $(DEPS),tools/install-deps $(DEPS))
	@mkdir -p $(BUILD_DIR)
	@cmake --preset $(PRESET) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_OPTIONS) \
	    >$(BUILD_DIR)/configure.log || { cat $(BUILD_DIR)/configure.log; exit 1; }
	@cat $(BUILD_DIR)/optional-parts.txt

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/kavorin

# A build configured without the tests has none to run: say how to turn them
# on (tests-off is left by the configure step), and fail.
test: build
	@if [ -e $(BUILD_DIR)/tests-off ]; then \
	    echo "make test: this build has no tests (configured with -DBUILD_TESTING=OFF);" \
	         "turn them on with: make test CMAKE_OPTIONS=-DBUILD_TESTING=ON" >&2; exit 1; fi
	cd $(BUILD_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS)

bench: build
	./$(BUILD_DIR)/bench/kavorin_bench
	./$(BUILD_DIR)/bench/kavorin_startup_bench $(BUILD_DIR)/kavorin $(BUILD_DIR)/bench/bare_ncurses
	./$(BUILD_DIR)/bench/kavorin_startup_bench --directories --rounds 5 $(BUILD_DIR)/kavorin
	bash bench/terminal_bytes.sh $(BUILD_DIR)/kavorin
	bash bench/idle_wakeups.sh $(BUILD_DIR)/kavorin

# The start-up of a build with the C++ runtime linked in
# (KAVORIN_STATIC_CXX_RUNTIME) beside the same bare ncursesw program.
bench-static: build
	cmake --preset default -B build-static -DKAVORIN_STATIC_CXX_RUNTIME=ON >/dev/null
	cmake --build build-static -j $(JOBS) --target kavorin
	./$(BUILD_DIR)/bench/kavorin_startup_bench build-static/kavorin $(BUILD_DIR)/bench/bare_ncurses

# Stripped, into $(DESTDIR)$(PREFIX); the list of the files installed (with
# DESTDIR, which CMake's own install_manifest.txt leaves out) is kept for
# make uninstall.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix $(PREFIX) --strip
	while IFS= read -r file || [ -n "$$file" ]; do printf '%s%s\n' "$(DESTDIR)" "$$file"; done \
	    <$(BUILD_DIR)/install_manifest.txt >$(BUILD_DIR)/installed_files.txt

# Removes exactly the files the last make install put in place.
uninstall:
	cmake -DMANIFEST=$(BUILD_DIR)/installed_files.txt -P packaging/uninstall.cmake

# The Debian packages: $(BUILD_DIR)/kavorin_VERSION_ARCH.deb, and beside it
# $(BUILD_DIR)/kavorin-web_VERSION_ARCH.deb (the office web gateway) where
# Node.js and npm are there; without them the web package is skipped, with a
# word on it.
WEB_CPACK_CONFIG = $(BUILD_DIR)/CPackWebConfig.cmake
deb: build
	rm -f $(BUILD_DIR)/kavorin_*.deb
	cd $(BUILD_DIR) && cpack -G DEB
	@if [ -f $(WEB_CPACK_CONFIG) ]; then $(MAKE) web-package; else \
	    echo "make deb: kavorin-web package skipped: it needs nodejs (>= 18) and npm (then make deb-web)"; fi

# The web gateway's package alone; fails, saying why, without Node.js and npm.
deb-web: configure
	@[ -f $(WEB_CPACK_CONFIG) ] || { \
	    echo "make deb-web: the kavorin-web package needs nodejs (>= 18) and npm" >&2; exit 1; }
	@$(MAKE) web-package

web-package:
	rm -f $(BUILD_DIR)/kavorin-web_*.deb
	bash packaging/web/stage.sh . $(BUILD_DIR)/web-package
	cd $(BUILD_DIR) && cpack --config CPackWebConfig.cmake

SOURCES = find src tests bench \( -name '*.cpp' -o -name '*.h' \)

format:
	$(SOURCES) | xargs clang-format -i
	if command -v npm >/dev/null; then $(MAKE) web && cd web && npx prettier --write --log-level warn .; fi

# Fails on any line that make format would change; the web gateway's
# JavaScript also on a type error (tsc --checkJs). Without npm the web part
# is left out, and said so.
format-check:
	$(SOURCES) | xargs clang-format --dry-run --Werror
	@if command -v npm >/dev/null; then \
	    $(MAKE) web && cd web && npx prettier --check --log-level warn . && npx tsc --noEmit -p . \
	    && echo "web: prettier and tsc: no findings"; \
	else echo "web: npm is not installed; its formatting and types were not checked"; fi

# The web gateway's Node packages, exactly as web/package-lock.json says;
# then web/bin/kavorin-web runs from the tree.
web:
	bash web/test/install_modules.sh npm

# kavorin-web from the tree on 127.0.0.1:8080 with a demo data folder in
# $(BUILD_DIR)/web-demo (the program of the build, bubblewrap where it runs).
WEB_DEMO = $(BUILD_DIR)/web-demo
web-run: build web
	@mkdir -p $(WEB_DEMO)
	@echo "kavorin-web: data folder $(WEB_DEMO); add an officer with"
	@echo "  web/bin/kavorin-web user add NAME --data $(WEB_DEMO)"
	@echo "then open http://127.0.0.1:8080/ (Ctrl-C stops the server)"
	web/bin/kavorin-web --data $(WEB_DEMO) --kavorin $(BUILD_DIR)/kavorin $(WEB_OPTIONS)

# The web gateway's benchmarks, on loopback, bounded in time; then the
# officer's worksheets (list, office CSV, upload, download) beside the
# command line; then the page's load against a bare xterm.js page.
bench-web: build web
	cd web && KAVORIN=../$(BUILD_DIR)/kavorin node bench/run.js
	cd web && KAVORIN=../$(BUILD_DIR)/kavorin node bench/worksheets.js
	cd web && KAVORIN=../$(BUILD_DIR)/kavorin node bench/page_load.js

lint: build
	find src -name '*.cpp' | xargs -P $(JOBS) -n 4 clang-tidy -p $(BUILD_DIR) --quiet

# Each fuzz target for FUZZ_SECONDS, built with clang in build-fuzz/, starting
# from its saved inputs; fails on the first crash (its input is then in
# build-fuzz/crashes/). New inputs the fuzzers keep go to build-fuzz/corpus/.
# The targets and their options are listed once, in tests/fuzz/CMakeLists.txt,
# which writes them to build-fuzz/fuzz-targets.txt; each one's log stays in
# build-fuzz/NAME.log.
FUZZ_SECONDS ?= 30

fuzz:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKAVORIN_FUZZ=ON -DKAVORIN_BENCH=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	mkdir -p build-fuzz/crashes
	@while read -r name options; do \
	  mkdir -p build-fuzz/corpus/$$name; \
	  echo "--- fuzzing $$name for $(FUZZ_SECONDS) s"; \
	  build-fuzz/tests/fuzz/$${name}_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/crashes/$$name- $$options \
	    build-fuzz/corpus/$$name tests/fuzz/corpus/$$name </dev/null 2>build-fuzz/$$name.log \
	    || { tail -n 60 build-fuzz/$$name.log; exit 1; }; \
	  grep -E '^stat::(number_of_executed_units|new_units_added)|^Done' build-fuzz/$$name.log; \
	done <build-fuzz/fuzz-targets.txt

clean:
	rm -rf build build-sanitize build-fuzz build-static
