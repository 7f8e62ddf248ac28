# Set-up and everyday commands on Debian; see README.md.
#   make run    installs what is missing, builds, and opens the window
#               (with no display: compiles the example with kestrune-cli)
#   make test   installs what is missing, builds, and runs every test
#   make sanitize   the tests again, built with ASan and UBSan
#   make fuzz   every fuzz target for FUZZ_SECONDS each, with the sanitizers
#   make bench  the benchmarks (the converter, the MIDI import), and whole-process
#               figures for kestrune-cli
#   make deb    the Debian package, $(BUILD)/kestrune_VERSION_ARCH.deb

BUILD ?= build
BUILD_SANITIZE ?= build-sanitize
BUILD_FUZZ ?= build-fuzz
BUILD_BENCH ?= build-bench
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
EXAMPLE ?= examples/kirakira.mml

# Debian packages the build and the tests need; help2man writes kestrune-cli's
# man page, bash-completion says where its completion goes and runs it in its
# test, CPack needs dpkg-shlibdeps (dpkg-dev) and file for the package's
# Depends, and lintian checks the package. abcmidi's example tunes are MIDI
# files for the import's tests, and midicsv times them apart from our reader.
PACKAGES := cmake g++ make pkg-config libgtest-dev qt6-base-dev qt6-translations-l10n \
            qt6-multimedia-dev fonts-ipafont-gothic libsndfile1-dev libsmf-dev \
            help2man bash-completion dpkg-dev file lintian abcmidi midicsv

FUZZ_PACKAGES := clang libclang-rt-14-dev
BENCH_PACKAGES := libbenchmark-dev time

.PHONY: all run test deb sanitize fuzz bench deps fuzz-deps bench-deps configure build clean

all: build

deps: REQUIRED = $(PACKAGES)
fuzz-deps: REQUIRED = $(PACKAGES) $(FUZZ_PACKAGES)
bench-deps: REQUIRED = $(PACKAGES) $(BENCH_PACKAGES)
deps fuzz-deps bench-deps:
	@missing=""; \
	for p in $(REQUIRED); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	  else \
	    echo "Kestrune needs these Debian packages. Install them with:"; \
	    echo "  sudo apt-get install$$missing"; \
	    exit 1; \
	  fi; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

EXAMPLE_QKT := $(BUILD)/examples/$(basename $(notdir $(EXAMPLE))).qkt

run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD)/kestrune; \
	else \
	  echo "No display: DISPLAY and WAYLAND_DISPLAY are not set, so the window cannot open."; \
	  echo "Compiling the example piece $(EXAMPLE) with kestrune-cli instead:"; \
	  mkdir -p $(BUILD)/examples && \
	  $(BUILD)/kestrune-cli -o $(EXAMPLE_QKT) $(EXAMPLE) && \
	  echo "Melody file: $(EXAMPLE_QKT)"; \
	fi

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

deb: build
	cd $(BUILD) && cpack -G DEB

sanitize: deps
	cmake -S . -B $(BUILD_SANITIZE) -DKESTRUNE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(BUILD_SANITIZE) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(BUILD_SANITIZE) --output-on-failure -j $(JOBS)

fuzz: fuzz-deps
	cmake -S . -B $(BUILD_FUZZ) -DKESTRUNE_FUZZ=ON -DKESTRUNE_WITH_QT=OFF -DBUILD_TESTING=OFF \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	fuzz/run.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)

bench: bench-deps
	cmake -S . -B $(BUILD_BENCH) -DKESTRUNE_BENCH=ON -DKESTRUNE_WITH_QT=OFF -DBUILD_TESTING=OFF \
	  -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	$(BUILD_BENCH)/bench/kestrune_bench
	$(BUILD_BENCH)/bench/kestrune_bench_import
	bench/cli_figures.sh $(BUILD_BENCH)
	@echo "Phases of a run on the 10 MB piece:"
	$(BUILD_BENCH)/bench/kestrune-phases $(BUILD_BENCH)/cli-figures/piece-10000000.mml 3

clean:
	rm -rf $(BUILD) $(BUILD_SANITIZE) $(BUILD_FUZZ) $(BUILD_BENCH)
