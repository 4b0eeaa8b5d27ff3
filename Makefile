# Turfstack: top-level entry points. Each target installs what is missing,
# configures and builds; see README.md.
JOBS ?= $(shell nproc)
RELEASE := build/release
DEBUG := build/debug
GAME := $(RELEASE)/app/turfstack
ARGS ?=

.PHONY: deps deps-test deps-bench build play test bench clean format

deps:
	@scripts/install-deps.sh

deps-test:
	@scripts/install-deps.sh xvfb xauth glslang-tools

deps-bench:
	@scripts/install-deps.sh python3-mapbox-earcut python3-geopandas python3-pyshp

$(RELEASE)/CMakeCache.txt:
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release

build: deps $(RELEASE)/CMakeCache.txt
	cmake --build $(RELEASE) -j$(JOBS)
	@ln -sf $(RELEASE)/compile_commands.json compile_commands.json

play: build
	@scripts/play.sh $(GAME) $(ARGS)

$(DEBUG)/CMakeCache.txt:
	cmake -S . -B $(DEBUG) -DCMAKE_BUILD_TYPE=Debug -DTURFSTACK_SANITIZE=ON

test: deps-test $(DEBUG)/CMakeCache.txt
	cmake --build $(DEBUG) -j$(JOBS)
	cd $(DEBUG) && ctest --output-on-failure -j$(JOBS)

bench: deps deps-bench build
	@scripts/bench.sh $(RELEASE)

format:
	find engine game app tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build compile_commands.json
