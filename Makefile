# The README's two commands: `make play` and `make test`.
# Both install the Debian packages they need first, then configure and build.
# `make play` builds only the game (preset `play`, its own build-play/: no tests, no
# benchmarks, so none of their packages); `make test` builds everything in build/.

PRESET ?= $(if $(CI),ci,default)
FUZZ_SECONDS ?= 60

BUILD_PACKAGES := cmake ninja-build g++ pkg-config libsdl2-dev libx11-dev libpng-dev libgif-dev
TEST_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev xvfb xauth xdotool openbox \
                 clang-format git
BENCH_PACKAGES := libbenchmark-dev xvfb xauth dosbox python3
FUZZ_PACKAGES := clang libclang-rt-14-dev
FONT_PACKAGES := python3 console-setup-linux console-data

.PHONY: play test test-asan fuzz bench build font deps-build deps-test deps-bench deps-fuzz format

play: deps-build
	cmake --preset play
	cmake --build --preset play
	cd build-play/game && ./VANDREL

test: deps-test build
	ctest --preset $(PRESET)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps-test
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# Each libFuzzer harness for FUZZ_SECONDS from its committed seed corpus (copied, so the
# corpus in the tree only changes by hand). A finding fails the run.
fuzz: deps-test deps-fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz --target fuzzers
	tools/run-fuzzers build-fuzz $(FUZZ_SECONDS)

build:
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

bench: deps-bench
	cmake --preset release
	cmake --build --preset release
	bench/run build-release

# The console font, converted again from the Debian font packages (see tools/make_font).
font:
	@tools/install-packages $(FONT_PACKAGES)
	python3 tools/make_font/make_font.py > console/font_cp437.cpp.new
	mv console/font_cp437.cpp.new console/font_cp437.cpp

deps-build:
	@tools/install-packages $(BUILD_PACKAGES)

deps-test:
	@tools/install-packages $(BUILD_PACKAGES) $(TEST_PACKAGES)

deps-fuzz:
	@tools/install-packages $(FUZZ_PACKAGES)

deps-bench:
	@tools/install-packages $(BUILD_PACKAGES) $(BENCH_PACKAGES)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h' ':!console/font_cp437.cpp')
