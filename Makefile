# Entry points; see README.md. Every target installs what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
# ccache (when present) shares objects between checkouts at different paths.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# CXA_CODEX_VERSION=0.169.0 runs the tests that run Codex against that release
# instead of the pinned one (installed once under build/codex-cli/).
ifdef CXA_CODEX_VERSION
export CXA_CODEX_CLI := $(shell bash scripts/codex-cli-version $(CXA_CODEX_VERSION))
endif

.PHONY: bootstrap configure build run test unit tsan e2e e2e-webkit bench fuzz screenshot package install format tidy contract clean

bootstrap:
	@bash scripts/bootstrap

configure: bootstrap
	@test -f build/dev/build.ninja || cmake --preset dev

build: configure
	cmake --build build/dev -j $(JOBS)

run: build
	@bash scripts/run-app

unit: build
	ctest --test-dir build/dev --output-on-failure -j $(JOBS)

test: build
	@bash scripts/test-all

tsan: build
	@CXA_TSAN=1 bash scripts/test-all

e2e: build
	@bash scripts/e2e

e2e-webkit: build
	@bash scripts/e2e-webkit

bench: bootstrap
	@bash scripts/bench

fuzz: bootstrap
	@bash scripts/fuzz

screenshot: build
	@bash scripts/screenshot

# The Debian package, from the dev build's objects (stripped when packed).
package: build
	cmake --build build/dev --target package
	@ls -l build/dev/package/*.deb

# CMake's install rules: DESTDIR and CMAKE_INSTALL_PREFIX as for any CMake project.
install: build
	DESTDIR="$(DESTDIR)" cmake --install build/dev $(if $(CMAKE_INSTALL_PREFIX),--prefix "$(CMAKE_INSTALL_PREFIX)")

# The page's types (web/src/api/contract.gen.ts) from the command table.
contract: build
	@bash scripts/contract

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

tidy: build
	@bash scripts/tidy

clean:
	rm -rf build
