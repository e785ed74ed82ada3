# A thin layer over the CMake presets. `make run` builds and starts the program; `make test`
# installs what the tests need, builds, and runs every test, also under the sanitizers, and
# runs each fuzz target briefly; `make fuzz` runs the fuzz targets long.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 600
FUZZERS = key_parser program

.PHONY: all build run test deps sanitize bench fuzz fuzz-build install clean

all: build

build:
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

# Only the program: this needs nothing that the tests need.
run:
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS) --target orvapp
	./build/orvapp

deps:
	sh tests/install_deps.sh

test: deps
	cmake --preset default -DORVAPP_REQUIRE_TEST_PACKAGES=ON >/dev/null
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS)
	cmake --preset sanitize -DORVAPP_REQUIRE_TEST_PACKAGES=ON >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)
	$(MAKE) fuzz-build
	ctest --preset fuzz -j $(JOBS)

fuzz-build:
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

# Each target FUZZ_SECONDS long; what it finds is kept in build-fuzz/corpus/, crashes in
# build-fuzz/<target>-crash-*.
fuzz: fuzz-build
	@for f in $(FUZZERS); do \
	  mkdir -p build-fuzz/corpus/$$f && \
	  ./build-fuzz/tests/fuzz/$${f}_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -max_len=4096 -dict=tests/fuzz/$$f.dict -artifact_prefix=build-fuzz/$$f- \
	    build-fuzz/corpus/$$f tests/fuzz/corpus/$$f || exit 1; \
	done

# Release build at build-bench/; prints each figure on a line, then the targets beside them.
bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS) --target orvapp orvapp_bench
	./build-bench/tests/bench/orvapp_bench

install: build
	cmake --install build $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf build build-sanitize build-release build-fuzz build-bench
