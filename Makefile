# SPDX-License-Identifier: GPL-2.0-or-later
# The README's commands: `make play`, `make play-web` and `make test`.
# Each installs the Debian packages it needs first, then configures and builds.
# `make play` builds only the game (preset `play`, its own build-play/: no tests, no
# benchmarks, so none of their packages); `make test` builds everything in build/.

PRESET ?= $(if $(CI),ci,default)
# `make install`: where to (DESTDIR stages it under another root, as packages are made), and
# from which build; by default make play's build-play/, else make test's build/.
PREFIX ?= /usr/local
INSTALL_BUILD ?= $(patsubst %/CMakeCache.txt,%,$(firstword $(wildcard build-play/CMakeCache.txt \
                                                                      build/CMakeCache.txt)))
# The tests run one a core: most wait on a private X server, a browser or a pipe, and the
# few that play in real time start first (their COST in tests/).
TEST_JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
WEB_PORT ?= 8000

BUILD_PACKAGES := cmake ninja-build g++ pkg-config libsdl2-dev libx11-dev libxext-dev libpng-dev \
                  libgif-dev
TEST_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev xvfb xauth xdotool openbox \
                 pulseaudio pipewire pipewire-pulse pipewire-media-session \
                 clang-format git chromium firefox-esr python3
WEB_PACKAGES := emscripten
BENCH_PACKAGES := libbenchmark-dev xvfb xauth dosbox python3 chromium pulseaudio pulseaudio-utils \
                  pipewire pipewire-pulse pipewire-media-session
FUZZ_PACKAGES := clang libclang-rt-14-dev
FONT_PACKAGES := python3 console-setup-linux console-data

.PHONY: install play play-web test test-asan fuzz bench build web font deps-build deps-test deps-bench \
	deps-fuzz deps-web format

play: deps-build
	cmake --preset play
	cmake --build --preset play
	cd build-play/game && ./VANDREL

# The browser tests play the site of `make web` in chromium.
test: deps-test build web
	ctest --preset $(PRESET) --parallel $(TEST_JOBS)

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

# The game installed, stripped, from whichever build is there (make play's first), made up
# to date first; with no build at all, make play's is configured and built.
install:
	$(if $(INSTALL_BUILD),,@tools/install-packages $(BUILD_PACKAGES))
	$(if $(INSTALL_BUILD),,cmake --preset play)
	cmake --build $(or $(INSTALL_BUILD),build-play) --target game
	DESTDIR="$(DESTDIR)" cmake --install $(or $(INSTALL_BUILD),build-play) --prefix "$(PREFIX)" --strip

build:
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

# The static site of the browser build, in build-web/site.
web: deps-web
	cmake --preset web
	cmake --build --preset web

play-web: web
	@echo "Vandrelmoor in the browser: open http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	python3 -m http.server --bind 127.0.0.1 --directory build-web/site $(WEB_PORT)

bench: deps-bench web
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

deps-web:
	@tools/install-packages $(BUILD_PACKAGES) $(WEB_PACKAGES)

deps-fuzz:
	@tools/install-packages $(FUZZ_PACKAGES)

deps-bench:
	@tools/install-packages $(BUILD_PACKAGES) $(BENCH_PACKAGES)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h' ':!console/font_cp437.cpp')
