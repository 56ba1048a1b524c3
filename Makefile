# Top-level entry points. `make run` and `make test` do all the set-up themselves.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc)
OUT        ?= out
PREFIX     ?= /usr
WINBUILD   ?= build-windows

.PHONY: all setup configure build run test asan bench clean media-preview install format deb test-deb

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The test window on a desktop; without a display, a few seconds of the saver
# headless, captured into $(OUT)/.
run: build
	@bash scripts/run.sh $(BUILD) $(OUT)

# The suite runs with TMPDIR on an empty folder of its own, and fails when
# anything is left there afterwards (a temporary file a run did not remove).
# The Windows build's tests (under Wine) run after the Linux ones; WINDOWS=0
# leaves them out.
WINDOWS ?= 1
test: build $(if $(filter 1,$(WINDOWS)),windows)
	@tmp="$(abspath $(BUILD))/test-tmp"; rm -rf "$$tmp" && mkdir -p "$$tmp" && \
	cd $(BUILD) && TMPDIR="$$tmp" SDL_AUDIODRIVER=$${SDL_AUDIODRIVER:-dummy} \
	  ctest --output-on-failure -j $(JOBS) --timeout 600; status=$$?; \
	if [ "$(WINDOWS)" = 1 ]; then \
	  (cd "$(abspath $(WINBUILD))" && TMPDIR="$$tmp" ctest --output-on-failure -j $(JOBS) --timeout 600) || status=1; \
	fi; \
	if [ -n "$$(ls -A "$$tmp")" ]; then \
	  echo "make test: the tests left these in $$tmp:" >&2; ls -lA "$$tmp" >&2; status=1; \
	fi; exit $$status

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
# Programs the tests start inherit the list of system-library leaks to ignore.
asan:
	@LSAN_OPTIONS="suppressions=$(abspath tests/support/lsan.supp)$${LSAN_OPTIONS:+:$$LSAN_OPTIONS}" \
	  $(MAKE) --no-print-directory test BUILD=build-asan BUILD_TYPE=Asan WINDOWS=0

bench: build
	@bash scripts/bench.sh $(BUILD)

# Installs like a native screensaver: PREFIX/libexec/xscreensaver/kestrune,
# the XScreenSaver option file, the MATE and Xfce entry and the man page.
# `make install PREFIX=/usr/local DESTDIR=/tmp/stage` stages elsewhere.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, built with dpkg-buildpackage from a copy of the tree in
# $(BUILD)/deb and checked by lintian: $(OUT)/kestrune_<version>_amd64.deb and
# its -dbgsym. The version is the top entry of debian/changelog.
deb: setup
	@bash scripts/deb.sh $(BUILD)/deb $(OUT) $(JOBS)

# Installs $(OUT)/kestrune_*.deb with apt-get, runs it, purges it and checks
# that nothing of it is left. Needs root (or sudo); changes the system's
# package set, so it is not part of `make test`.
test-deb:
	@bash scripts/test-deb.sh $(OUT)

# Every picture on one contact sheet, and a waveform and spectrogram of every
# sound, in $(OUT)/media-preview/.
media-preview: configure
	@cmake --build $(BUILD) --target media -j $(JOBS)
	@$(BUILD)/tools/mediac/mediac preview media $(BUILD)/media $(OUT)/media-preview
	@cmake --build $(BUILD) --target mediac_model_strips -j $(JOBS)
	@KESTRUNE_HEADLESS=1 $(BUILD)/tools/model_strips/mediac_model_strips $(BUILD)/media/archives/MediaData_453.rar $(OUT)/media-preview

# Applies the project's style (.clang-format) to every C++ file in the tree.
format: setup
	@git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

# `make clean` removes the folders the other targets make by default (build,
# build-asan and out); given BUILD or OUT (or both), it removes those only:
# `make clean BUILD=x` removes x and nothing else.
given = $(if $(filter-out file,$(origin $(1))),$($(1)))
clean_given = $(strip $(call given,BUILD) $(call given,OUT))
clean:
	rm -rf $(if $(clean_given),$(clean_given),$(BUILD) build-asan $(WINBUILD) $(WINBUILD)-i686 $(OUT))

# Windows: kestrune.scr cross-built with mingw-w64 into $(WINBUILD) (the
# x86_64 program the tests run under Wine; `make windows-i686` compiles the
# 32-bit one into $(WINBUILD)-i686). The media come from the Linux build.
.PHONY: windows windows-i686
windows: build
	@cmake -S . -B $(WINBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DKESTRUNE_WINDOWS_ARCH=x86_64 \
	  -DKESTRUNE_HOST_BUILD=$(abspath $(BUILD)) >/dev/null
	@cmake --build $(WINBUILD) -j $(JOBS)

windows-i686: build
	@cmake -S . -B $(WINBUILD)-i686 -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DKESTRUNE_WINDOWS_ARCH=i686 \
	  -DKESTRUNE_HOST_BUILD=$(abspath $(BUILD)) -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(WINBUILD)-i686 -j $(JOBS)
