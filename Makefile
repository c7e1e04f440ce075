# The two everyday commands: `make run` and `make test`.
JOBS      ?= $(shell nproc)
BUILD     ?= build
ASAN      ?= build-asan
FUZZ      ?= build-fuzz
WINDOWS   ?= build-windows
FUZZ_SECONDS ?= 600
GEN       := -G Ninja
# Warnings fail CI's builds; a local build only shows them, so a warning
# another change brought in does not stop a developer's `make test`. Read at
# build time (scripts/werror-launcher): the build trees stay the same.
WERROR    ?= $(if $(CI),ON,OFF)
export FENNIX_WERROR := $(WERROR)

.PHONY: all deps deps-test configure build run test test-main test-user test-asan test-fuzz fuzz-build fuzz bench package clean \
  format format-check \
  windows-configure windows windows32 windows-package test-windows

all: build

# Building and running need only the first set; tests, benchmarks and the
# Windows builds add the second.
deps:
	@scripts/install-deps.sh run

deps-test:
	@scripts/install-deps.sh test

configure: deps
	@cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-fennix $(BUILD)

# All four parts, each whatever the others gave; the summary names each result.
test:
	@MAKE="$(MAKE)" scripts/test-parts test-main test-asan test-fuzz test-windows

test-main: deps-test
	@cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENNIX_BUILD_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

# The main suite again as a normal user (run as root; see scripts/test-as-user).
test-user: deps-test
	@JOBS=$(JOBS) scripts/test-as-user test-main

test-asan: deps-test
	@cmake -S . -B $(ASAN) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DFENNIX_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/leaks.supp:print_suppressions=0 \
	  ctest --test-dir $(ASAN) -j $(JOBS) --output-on-failure -LE slow

fuzz-build: deps-test
	@CXX=clang++ cmake -S . -B $(FUZZ) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DFENNIX_BUILD_GUI=OFF -DFENNIX_BUILD_TESTS=OFF -DFENNIX_BUILD_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS)

test-fuzz: fuzz-build
	ctest --test-dir $(FUZZ) -L fuzz -j $(JOBS) --output-on-failure

# The long runs alone: the short ones of test-fuzz are not repeated first.
fuzz: fuzz-build
	@scripts/run-fuzzers $(FUZZ) $(FUZZ_SECONDS)

bench: deps-test
	@cmake -S . -B build-bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DFENNIX_BUILD_BENCH=ON -DFENNIX_BUILD_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)

# Windows: cross-built with mingw-w64 on a wxMSW built once from Debian's source.
windows-configure: deps-test
	@wx_config=$$(JOBS=$(JOBS) scripts/build-wxmsw) && \
	  cmake -S . -B $(WINDOWS) $(GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DFENNIX_BUILD_TESTS=ON -DwxWidgets_CONFIG_EXECUTABLE="$$wx_config" \
	  -DFENNIX_SIGN_CERT="$(SIGN_CERT)" -DFENNIX_SIGN_KEY="$(SIGN_KEY)" >/dev/null

windows: windows-configure
	@cmake --build $(WINDOWS) -j $(JOBS) --target fennix dirclip fennix-list fennix-repair

# The same programs for 32-bit Windows (no tests: Debian's Wine here is 64-bit only).
windows32: deps-test
	@wx_config=$$(JOBS=$(JOBS) scripts/build-wxmsw i686) && \
	  cmake -S . -B $(WINDOWS)32 $(GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DFENNIX_WINDOWS_ARCH=i686 -DCMAKE_BUILD_TYPE=Release -DFENNIX_BUILD_TESTS=OFF \
	  -DwxWidgets_CONFIG_EXECUTABLE="$$wx_config" >/dev/null
	@cmake --build $(WINDOWS)32 -j $(JOBS) --target fennix dirclip fennix-list fennix-repair

# SIGN_CERT=cert.pem SIGN_KEY=key.pem signs every program and the installer
# (osslsigncode); without them the packages are unsigned.
windows-package: windows-configure
	@cmake --build $(WINDOWS) -j $(JOBS) --target windows-package

test-windows: windows-configure
	@cmake --build $(WINDOWS) -j $(JOBS)
	ctest --test-dir $(WINDOWS) -j $(JOBS) --output-on-failure

package: build
	@cd $(BUILD) && cpack -G DEB

# Every C++ file of the tree, as .clang-format says; format-check only looks
# (CI runs it) and names the files that differ.
format: deps-test
	@scripts/format-sources

format-check: deps-test
	@scripts/format-sources --check

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ) $(WINDOWS) $(WINDOWS)32 build-bench
