# Top-level entry points. `make run` and `make test` do all the set-up themselves.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc)
OUT        ?= out
PREFIX     ?= /usr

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
test: build
	@tmp="$(abspath $(BUILD))/test-tmp"; rm -rf "$$tmp" && mkdir -p "$$tmp" && \
	cd $(BUILD) && TMPDIR="$$tmp" SDL_AUDIODRIVER=$${SDL_AUDIODRIVER:-dummy} \
	  ctest --output-on-failure -j $(JOBS) --timeout 600; status=$$?; \
	if [ -n "$$(ls -A "$$tmp")" ]; then \
	  echo "make test: the tests left these in $$tmp:" >&2; ls -lA "$$tmp" >&2; status=1; \
	fi; exit $$status

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
# Programs the tests start inherit the list of system-library leaks to ignore.
asan:
	@LSAN_OPTIONS="suppressions=$(abspath tests/support/lsan.supp)$${LSAN_OPTIONS:+:$$LSAN_OPTIONS}" \
	  $(MAKE) --no-print-directory test BUILD=build-asan BUILD_TYPE=Asan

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
	rm -rf $(if $(clean_given),$(clean_given),$(BUILD) build-asan $(OUT))
