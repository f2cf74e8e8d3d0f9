# Front door: thin targets over the CMake presets.
JOBS ?= $(shell nproc)

.PHONY: all deps test build bench format clean

all: test

deps:
	@scripts/install-deps

build: deps
	cmake --preset test
	cmake --build --preset test -j $(JOBS)

test: build
	ctest --preset test -j $(JOBS)

bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)

format:
	find libs source tests tools bench -name '*.h' -o -name '*.cpp' 2>/dev/null | xargs -r clang-format -i

clean:
	rm -rf build
