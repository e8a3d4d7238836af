# The README's two commands: `make play` and `make test`.
# Both install the Debian packages they need first, then configure and build.

PRESET ?= $(if $(CI),ci,default)
BUILD_DIR := $(if $(filter ci,$(PRESET)),build-ci,$(if $(filter asan,$(PRESET)),build-asan,build))

BUILD_PACKAGES := cmake ninja-build g++ pkg-config libsdl2-dev libpng-dev
TEST_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev libgif-dev xvfb xauth
BENCH_PACKAGES := libbenchmark-dev libgif-dev xvfb xauth

.PHONY: play test bench build deps-build deps-test deps-bench format

play: deps-build build
	cd $(BUILD_DIR)/game && ./VANDREL

test: deps-test build
	ctest --preset $(PRESET)

build:
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

bench: deps-bench
	cmake --preset release
	cmake --build --preset release
	bench/run build-release

deps-build:
	@tools/install-packages $(BUILD_PACKAGES)

deps-test:
	@tools/install-packages $(BUILD_PACKAGES) $(TEST_PACKAGES)

deps-bench:
	@tools/install-packages $(BUILD_PACKAGES) $(BENCH_PACKAGES)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')
