# A thin wrapper around CMake; CMakePresets.json holds the real configuration.
PRESET ?= default
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
BUILD_DIR = build
ifeq ($(PRESET),sanitize)
BUILD_DIR = build-sanitize
endif

.PHONY: all build configure run test bench install format format-check lint fuzz clean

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

# Each fuzz target for FUZZ_SECONDS, built with clang in build-fuzz/, starting
# from its saved inputs; fails on the first crash (its input is then in
# build-fuzz/crashes/). New inputs the fuzzers keep go to build-fuzz/corpus/.
FUZZ_SECONDS ?= 30
FUZZ_TARGETS = worksheet_reader settings_reader number_format program_keys
FUZZ_DICT_worksheet_reader = -dict=tests/fuzz/worksheet.dict
FUZZ_DICT_settings_reader = -dict=tests/fuzz/settings.dict
FUZZ_DICT_program_keys = -dict=tests/fuzz/program_keys.dict -max_len=512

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
	rm -rf build build-sanitize build-fuzz
