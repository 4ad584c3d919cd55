# SPDX-License-Identifier: MIT
# The two commands of the README: `make run` plays in a window, `make test` runs every test.
.PHONY: run test deps test-deps build release clang bench fuzz soak clean install package web serve

JOBS ?= $(shell nproc)
ARGS ?=
PREFIX ?= /usr/local

# What playing needs, and what the tests need besides.
deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --test

release: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

run: release
	@build/release/isles $(ARGS)

# The release build installed under PREFIX; DESTDIR stages it in a folder (for packagers).
install: release
	@DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

# The Debian package of the release build, made in build/package/.
package: release
	@scripts/install-deps --package
	@cpack --config build/release/CPackConfig.cmake -B build/package

# The game for the browser: a static site in build/web/, and a server for it on 127.0.0.1.
web:
	@scripts/install-deps --web
	@scripts/build-web

serve: web
	@scripts/serve-web

build: test-deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug -j $(JOBS)

clang: test-deps
	@cmake --preset clang >/dev/null
	@cmake --build --preset clang -j $(JOBS)

test: build
	@cmake --preset clang-release >/dev/null
	@cmake --build --preset clang-release -j $(JOBS)
	@scripts/build-web
	@ctest --preset debug

bench: test-deps
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@scripts/build-web
	@scripts/run-bench

fuzz: test-deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@scripts/run-fuzz

soak: build
	@scripts/run-soak

clean:
	rm -rf build
