# Two entry points: `make run` and `make test`. Everything else is plumbing.
.PHONY: run test bench fuzz install package check-package deps configure-release build-release build-test build-fuzz build-installables demo clean

RELEASE_DIR := build/release
TEST_DIR    := build/asan
DEMO_DIR    := build/demo
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)

deps:
	@bash scripts/install-deps.sh

# The release folder holds the program and the benchmarks; `make run` builds only
# what it starts, `make bench` adds the benchmarks.
configure-release: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVRIM_BUILD_TESTS=OFF >/dev/null

build-release: configure-release
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target kovrim kovrim-demo-data

# Tests build in a folder of their own with AddressSanitizer and
# UndefinedBehaviorSanitizer, so memory errors and UB fail the run.
build-test: deps
	@cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOVRIM_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)

demo: build-release
	@mkdir -p $(DEMO_DIR)
	@$(RELEASE_DIR)/src/app/kovrim-demo-data data/demo $(DEMO_DIR)

run: demo
	cd $(DEMO_DIR) && ../../$(RELEASE_DIR)/src/app/kovrim

test: build-test
	cd $(TEST_DIR) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# Fuzzing: each target of tests/fuzz runs under libFuzzer with AddressSanitizer
# and UndefinedBehaviorSanitizer for FUZZ_SECONDS (e.g. `make fuzz FUZZ_SECONDS=600`),
# starting from its seed corpus; what it finds is kept in build/fuzz. The seeds
# alone run in `make test`.
FUZZ_DIR     := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= locator spotline textlist picture
FUZZ_FLAGS   := -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

build-fuzz:
	@bash scripts/install-deps.sh --with-fuzz
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
	  -DKOVRIM_FUZZ=ON -DKOVRIM_SANITIZE=OFF -DKOVRIM_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))

fuzz: build-fuzz
	@bash tests/fuzz/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

bench: configure-release
	@cmake --build $(RELEASE_DIR) -j $(JOBS)
	cd $(RELEASE_DIR)/bench && for b in bench_*; do QT_QPA_PLATFORM=offscreen ./$$b || exit 1; done

# Installing as a desktop program: the programs, the sample files, the desktop
# entry and the icon under PREFIX (`sudo make install`, or
# `make install PREFIX=$HOME/.local` for one user). `make package` makes the Debian
# package build/release/kovrim_<version>_<arch>.deb from the same files.
PREFIX ?= /usr/local

build-installables: configure-release
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target kovrim-installables

install: build-installables
	cmake --install $(RELEASE_DIR) --prefix $(PREFIX)

package: build-installables
	@bash scripts/install-deps.sh --with-package
	rm -f $(RELEASE_DIR)/kovrim_*.deb
	cd $(RELEASE_DIR) && cpack -G DEB

# The package as Debian's lintian sees it: no errors, no warnings (CI runs this
# after `make test`).
check-package: package
	@bash scripts/check-package.sh

clean:
	rm -rf build
