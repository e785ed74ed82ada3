# A thin layer over the CMake presets. `make run` builds and starts the program; `make test`
# installs what the tests need, checks the sources' formatting, builds with warnings as errors,
# and runs every test, then (as root, where its daemons are installed) the sysop guide's set-up
# on the loopback, every test again under the sanitizers, each fuzz target briefly, then the
# page in a browser; `make fuzz` runs the fuzz targets long; `make web` builds the page, whose
# files are at build-web/site/.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 600
FUZZERS = key_parser program telnet

# Debian's Emscripten finds its optimiser's modules (acorn) there when the node on the PATH is
# not Debian's own.
WEB_ENV = NODE_PATH=/usr/share/nodejs

.PHONY: all build run test deps format-check sanitize bench bench-scale fuzz fuzz-build install \
	clean web test-browser sysop-check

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

# The default preset builds without -Werror, for make run; the test tree is the same tree with
# warnings as errors (the other test presets have them on by themselves).
test: deps
	$(MAKE) format-check
	cmake --preset default -DORVAPP_REQUIRE_TEST_PACKAGES=ON -DORVAPP_WERROR=ON >/dev/null
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS)
	sh tests/sysop/setup_check.sh --where-installed
	cmake --preset sanitize -DORVAPP_REQUIRE_TEST_PACKAGES=ON >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)
	$(MAKE) fuzz-build
	ctest --preset fuzz -j $(JOBS)
	$(MAKE) test-browser

# Every tracked C++ source as .clang-format wants it; changes nothing, fails on a difference.
format-check:
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror

# The sysop guide's set-up of the telnet and SSH service (docs/sysop.md) followed on the
# loopback, and its door script under a board that hands it a raw telnet socket, after installing the super-servers, sshd and the clients it needs (root only; it
# says so and succeeds otherwise).
sysop-check: build
	sh tests/install_deps.sh sysop
	sh tests/sysop/setup_check.sh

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

# The page: index.html, orvapp_page.js, orvapp.js and orvapp.wasm at build-web/site/, each with its
# .gz and .br beside it, for any static file server.
web:
	sh tests/install_deps.sh web
	$(WEB_ENV) emcmake cmake --preset web >/dev/null
	$(WEB_ENV) cmake --build --preset web -j $(JOBS)

# Headless Chromium and Firefox type whole applications into the page, and both again in windows
# on a virtual X server (Xvfb, openbox) with real X key events; the screenshots of the menu, a
# form and the phone's layout are left at build-web/test-output/.
test-browser: web
	cmake --build --preset default -j $(JOBS) --target orvapp_screen_states
	node tests/browser/browser_test.mjs build-web/site build/tests/orvapp_screen_states build-web/test-output

# Release build at build-bench/; prints each figure on a line, then the targets beside them.
bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS) --target orvapp orvapp_bench
	./build-bench/tests/bench/orvapp_bench

# SCALE_CALLERS telnet callers at once on the loopback, each its own orvapp under
# systemd-socket-activate --inetd, all at the spinner: how late the frames come and the memory a
# caller takes, for each number in turn until the frames come late. It wants the machine to itself
# for a minute or two; everything it starts ends before it does.
SCALE_CALLERS ?= 2000 4000 8000 12000 14000 16000
bench-scale:
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS) --target orvapp orvapp_scale_bench
	./build-bench/tests/bench/orvapp_scale_bench ./build-bench/orvapp $(SCALE_CALLERS)

install: build
	cmake --install build $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf build build-sanitize build-fuzz build-bench build-web
