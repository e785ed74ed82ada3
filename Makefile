# A thin layer over the CMake presets. `make run` builds and starts the program; `make test`
# installs what the tests need, builds, and runs every test, also under the sanitizers.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test deps sanitize bench fuzz install clean

all: build

build:
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

run: build
	./build/orvapp

deps:
	sh tests/install_deps.sh

test: deps build
	ctest --preset default -j $(JOBS)
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

install: build
	cmake --install build $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf build build-sanitize build-release build-fuzz
