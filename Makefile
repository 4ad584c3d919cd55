# The two commands of the README: `make run` plays in a window, `make test` runs every test.
.PHONY: run test deps build release clang bench fuzz soak clean

JOBS ?= $(shell nproc)
ARGS ?=

deps:
	@scripts/install-deps

release: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

run: release
	@build/release/isles $(ARGS)

build: deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug -j $(JOBS)

clang: deps
	@cmake --preset clang >/dev/null
	@cmake --build --preset clang -j $(JOBS)

test: build
	@cmake --preset clang-release >/dev/null
	@cmake --build --preset clang-release -j $(JOBS)
	@ctest --preset debug

bench: deps
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@scripts/run-bench

fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@scripts/run-fuzz

soak: build
	@scripts/run-soak

clean:
	rm -rf build
