# The two set-up commands of the README are `make run` and `make test`; both install what is
# missing first. Everything builds into build/ (Release).
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test format format-check bench bench-process fuzz fuzz-smoke asan asan-build tsan soak soak-asan

# The reliability runs. `make test` runs the fuzz targets for a few seconds each, the whole
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, and the threaded tests under
# ThreadSanitizer, each in a build folder of its own so that build/ stays a plain gcc build.
# `make fuzz` and `make soak` are the long runs. float-cast-overflow is named on its own because
# gcc leaves it out of "undefined", and the conversions of doubles to integers are where this
# program could go wrong.
FUZZ_SECONDS ?= 300
FUZZ_SMOKE_SECONDS ?= 5
SOAK_SECONDS ?= 600
TSAN_TESTS ?= (tst_renderengine|tst_pngwriter|tst_framesequence|tst_deepzoom|tst_earlystart|tst_deeprender|tst_minibrotsearch)
SAN_ENV = ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKURBO_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/src/app/kurbo

# `make install PREFIX=/usr` chooses another prefix; DESTDIR=... stages the files elsewhere.
PREFIX ?= /usr/local
.PHONY: install package

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The Debian package kurbo_2.0_<arch>.deb, written to $(BUILD_DIR)/package/.
package: build
	cd $(BUILD_DIR) && cpack

test: build format-check
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz-smoke
	@$(MAKE) --no-print-directory asan
	@$(MAKE) --no-print-directory tsan

fuzz: deps
	tools/run-fuzzers.sh $(FUZZ_SECONDS) build-fuzz

fuzz-smoke: deps
	tools/run-fuzzers.sh $(FUZZ_SMOKE_SECONDS) build-fuzz

asan-build: deps
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DKURBO_SANITIZE=address,undefined,float-cast-overflow >/dev/null
	@cmake --build build-asan -j $(JOBS)

asan: asan-build
	cd build-asan && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)

tsan: deps
	tools/run-tsan.sh '$(TSAN_TESTS)' build-tsan

# The soak lasts SOAK_SECONDS however long that is (the test raises Qt Test's limit for a test
# function to match); `make soak-asan` runs it in the sanitizer build.
SOAK_ENV = QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 KURBO_SOAK_SECONDS=$(SOAK_SECONDS)

soak: build
	$(SOAK_ENV) $(BUILD_DIR)/tests/app/tst_soak

soak-asan: asan-build
	$(SOAK_ENV) $(SAN_ENV) build-asan/tests/app/tst_soak

# The benchmarks in the process, then whole processes of kurbo-render against FractalNow and
# XaoS (installed here if missing; `make bench-process` runs that table alone).
bench: build
	@tools/install-bench-peers.sh
	$(BUILD_DIR)/bench/kurbo-bench
	$(BUILD_DIR)/bench/kurbo-process-bench

bench-process: build
	@tools/install-bench-peers.sh
	$(BUILD_DIR)/bench/kurbo-process-bench

format:
	@git ls-files --cached --others --exclude-standard '*.cpp' '*.h' | xargs clang-format -i

format-check: deps
	@git ls-files --cached --others --exclude-standard '*.cpp' '*.h' | xargs -r clang-format --dry-run -Werror
