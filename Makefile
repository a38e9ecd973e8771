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

.PHONY: bootstrap bootstrap-app configure configure-app build app run test unit tsan e2e e2e-webkit bench fuzz screenshot package install format tidy contract clean

bootstrap:
	@bash scripts/bootstrap

# What building and running the app needs, and no more (make run, make app).
bootstrap-app:
	@bash scripts/bootstrap app

# The one dev tree (build/dev) serves both: the app alone configures it
# without the tests when it is new (their packages may not be there yet);
# every target that builds the tests turns them on, once, in the same tree,
# so the app's objects are built only once.
configure: bootstrap
	@if [ ! -f build/dev/build.ninja ] || grep -q '^CXA_BUILD_TESTS:[A-Z]*=OFF$$' build/dev/CMakeCache.txt; then \
	  cmake --preset dev -DCXA_BUILD_TESTS:BOOL=ON; fi

configure-app: bootstrap-app
	@test -f build/dev/build.ninja || cmake --preset dev -DCXA_BUILD_TESTS:BOOL=OFF

build: configure
	cmake --build build/dev -j $(JOBS)

# The app and the page it embeds, nothing else.
app: configure-app
	cmake --build build/dev -j $(JOBS) --target codex-assistant

run: app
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
