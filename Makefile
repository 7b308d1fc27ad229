# The two set-up commands of the README are `make run` and `make test`; both install what is
# missing first. Everything builds into build/ (Release).
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test format format-check bench

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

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

bench: build
	$(BUILD_DIR)/bench/kurbo-bench

format:
	@git ls-files --cached --others --exclude-standard '*.cpp' '*.h' | xargs clang-format -i

format-check: deps
	@git ls-files --cached --others --exclude-standard '*.cpp' '*.h' | xargs -r clang-format --dry-run -Werror
