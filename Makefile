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
	./build/kavorin

# A build configured without the tests has none to run: say how to turn them
# on (tests-off is left by the configure step), and fail.
test: build
	@if [ -e $(BUILD_DIR)/tests-off ]; then \
	    echo "make test: this build has no tests (configured with -DBUILD_TESTING=OFF);" \
	         "turn them on with: make test CMAKE_OPTIONS=-DBUILD_TESTING=ON" >&2; exit 1; fi
	cd $(BUILD_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS)

bench: build
	./build/bench/kavorin_bench
	./build/bench/kavorin_startup_bench build/kavorin build/bench/bare_ncurses
	./build/bench/kavorin_startup_bench --directories --rounds 5 build/kavorin
	bash bench/terminal_bytes.sh build/kavorin
	bash bench/idle_wakeups.sh build/kavorin

# The start-up of a build with the C++ runtime linked in
# (KAVORIN_STATIC_CXX_RUNTIME) beside the same bare ncursesw program.
bench-static: build
	cmake --preset default -B build-static -DKAVORIN_STATIC_CXX_RUNTIME=ON >/dev/null
	cmake --build build-static -j $(JOBS) --target kavorin
	./build/bench/kavorin_startup_bench build-static/kavorin build/bench/bare_ncurses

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

# The Debian packages: build/kavorin_VERSION_ARCH.deb, and beside it
# build/kavorin-web_VERSION_ARCH.deb (the office web gateway) where Node.js and
# npm are there; without them the web package is skipped, with a word on it.
WEB_CPACK_CONFIG = build/CPackWebConfig.cmake
deb: build
	rm -f build/kavorin_*.deb
	cd build && cpack -G DEB
	@if [ -f $(WEB_CPACK_CONFIG) ]; then $(MAKE) web-package; else \
	    echo "make deb: kavorin-web package skipped: it needs nodejs (>= 18) and npm (then make deb-web)"; fi

# The web gateway's package alone; fails, saying why, without Node.js and npm.
deb-web: configure
	@[ -f $(WEB_CPACK_CONFIG) ] || { \
	    echo "make deb-web: the kavorin-web package needs nodejs (>= 18) and npm" >&2; exit 1; }
	@$(MAKE) web-package

web-package:
	rm -f build/kavorin-web_*.deb
	bash packaging/web/stage.sh . build/web-package
	cd build && cpack --config CPackWebConfig.cmake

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
# build/web-demo (the program of the build, bubblewrap where it runs).
WEB_DEMO = build/web-demo
web-run: build web
	@mkdir -p $(WEB_DEMO)
	@echo "kavorin-web: data folder $(WEB_DEMO); add an officer with"
	@echo "  web/bin/kavorin-web user add NAME --data $(WEB_DEMO)"
	@echo "then open http://127.0.0.1:8080/ (Ctrl-C stops the server)"
	web/bin/kavorin-web --data $(WEB_DEMO) --kavorin build/kavorin $(WEB_OPTIONS)

# The web gateway's benchmarks, on loopback, bounded in time.
bench-web: build web
	cd web && KAVORIN=../build/kavorin node bench/run.js

lint: build
	find src -name '*.cpp' | xargs -P $(JOBS) -n 4 clang-tidy -p build --quiet

# Each fuzz target for FUZZ_SECONDS, built with clang in build-fuzz/, starting
# from its saved inputs; fails on the first crash (its input is then in
# build-fuzz/crashes/). New inputs the fuzzers keep go to build-fuzz/corpus/.
FUZZ_SECONDS ?= 30
FUZZ_TARGETS = worksheet_reader settings_reader number_format program_keys worksheet_json
FUZZ_DICT_worksheet_reader = -dict=tests/fuzz/worksheet.dict
FUZZ_DICT_settings_reader = -dict=tests/fuzz/settings.dict
FUZZ_DICT_program_keys = -dict=tests/fuzz/program_keys.dict -max_len=512
# The deep seed is cut to the first 16 kB, deep enough to meet the limit.
FUZZ_DICT_worksheet_json = -dict=tests/fuzz/worksheet_json.dict -max_len=16384

# One fuzz target's run; its log stays in build-fuzz/NAME.log.
define fuzz_one
	mkdir -p build-fuzz/corpus/$(1)
	@echo "--- fuzzing $(1) for $(FUZZ_SECONDS) s"
	build-fuzz/tests/fuzz/$(1)_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	  -artifact_prefix=build-fuzz/crashes/$(1)- $(FUZZ_DICT_$(1)) \
	  build-fuzz/corpus/$(1) tests/fuzz/corpus/$(1) 2>build-fuzz/$(1).log \
	  || { tail -n 60 build-fuzz/$(1).log; exit 1; }
	@grep -E '^stat::(number_of_executed_units|new_units_added)|^Done' build-fuzz/$(1).log

endef

fuzz:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKAVORIN_FUZZ=ON -DKAVORIN_BENCH=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	mkdir -p build-fuzz/crashes
	$(foreach t,$(FUZZ_TARGETS),$(call fuzz_one,$(t)))

clean:
	rm -rf build build-sanitize build-fuzz build-static
