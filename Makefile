# Turfstack: top-level entry points. Each target installs what is missing,
# configures and builds; see README.md.
JOBS ?= $(shell nproc)
RELEASE := build/release
DEBUG := build/debug
GAME := $(RELEASE)/app/turfstack
ARGS ?=

FUZZ := build/fuzz
FUZZ_SECONDS ?= 600
SOAK_MATCHES ?= 200

.PHONY: deps deps-test deps-bench build play test bench smooth-check clean format fuzz fuzz-build fuzz-check soak deps-web deps-web-test web serve test-web bench-web

deps:
	@scripts/install-deps.sh
	@scripts/install-bullet-source.sh

deps-test:
	@scripts/install-deps.sh xvfb xauth glslang-tools
	@scripts/install-bullet-source.sh

deps-bench:
	@scripts/install-deps.sh python3-mapbox-earcut python3-geopandas python3-pyshp

deps-web:
	@scripts/install-web-deps.sh

deps-web-test:
	@scripts/install-web-deps.sh test

$(RELEASE)/CMakeCache.txt:
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release

build: deps $(RELEASE)/CMakeCache.txt
	cmake --build $(RELEASE) -j$(JOBS)
	@ln -sf $(RELEASE)/compile_commands.json compile_commands.json

PREFIX ?= /usr/local
install: build
	cmake --install $(RELEASE) --prefix $(PREFIX)

play: build
	@scripts/play.sh $(GAME) $(ARGS)

$(DEBUG)/CMakeCache.txt:
	cmake -S . -B $(DEBUG) -DCMAKE_BUILD_TYPE=Debug -DTURFSTACK_SANITIZE=ON

test: deps-test $(DEBUG)/CMakeCache.txt
	cmake --build $(DEBUG) -j$(JOBS)
	cd $(DEBUG) && ctest --output-on-failure -j$(JOBS)
	@$(MAKE) --no-print-directory fuzz-check
	@$(MAKE) --no-print-directory test-web NATIVE=$(DEBUG)/app/turfstack

# Seeded headless matches on the sanitizer build, every report checked:
# `make soak SOAK_MATCHES=N`.
soak: deps-test $(DEBUG)/CMakeCache.txt
	cmake --build $(DEBUG) -j$(JOBS) --target turfstack turfstack_soak
	$(DEBUG)/turfstack_soak --game $(DEBUG)/app/turfstack --matches $(SOAK_MATCHES) --jobs $(JOBS)

# Fuzz targets (fuzz/), built with clang's libFuzzer when clang is there.
# `make test` runs each on its saved corpus and fuzzes it briefly;
# `make fuzz FUZZ_SECONDS=N` fuzzes every target for N seconds at once.
$(FUZZ)/CMakeCache.txt:
	cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTURFSTACK_FUZZ=ON

fuzz-build: deps $(FUZZ)/CMakeCache.txt
	cmake --build $(FUZZ) -j$(JOBS) --target fuzz_all

fuzz-check:
	@if command -v clang++ >/dev/null 2>&1; then \
	    $(MAKE) --no-print-directory fuzz-build && cd $(FUZZ) && ctest --output-on-failure -j$(JOBS); \
	else echo "clang++ not found: fuzz targets not run"; fi

fuzz: fuzz-build
	@fuzz/run_long.sh $(FUZZ) $(FUZZ_SECONDS)

# Whole autopilot matches, seeds 1-20, drawn between physics steps and not:
# the reports must match byte for byte (make test plays a few seconds each).
smooth-check: build
	TURFSTACK_SMOOTH_SECONDS=100 $(RELEASE)/turfstack_tests --gtest_filter='Seeds/SameReport.*'

# The browser build: emscripten from Debian, site in build/web.
WEB := build/emscripten
SITE := build/web
export NODE_PATH := /usr/share/nodejs
# The native game the WebAssembly one must match bit for bit.
NATIVE ?= $(GAME)

$(WEB)/CMakeCache.txt:
	emcmake cmake -S . -B $(WEB) -DCMAKE_BUILD_TYPE=Release -DTURFSTACK_WEB_SITE=$(abspath $(SITE))

web: deps-web $(WEB)/CMakeCache.txt
	cmake --build $(WEB) -j$(JOBS)

serve: web
	@node scripts/serve-web.js $(SITE)

test-web: deps-web-test web
	@test -x $(NATIVE) || $(MAKE) build
	tests/web/determinism.sh $(NATIVE) $(WEB)/node/turfstack_node.js
	node tests/web/browser_test.js $(SITE) $(if $(FIGURES),--figures)

# Download size, load time and frame times of the browser build, with the
# native game's frame times under the virtual display beside them.
bench-web: deps-web-test deps-test web build
	@bench/web_figures.sh $(GAME) $(SITE)

bench: deps deps-bench build
	@scripts/bench.sh $(RELEASE)

format:
	find engine game app tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build compile_commands.json
