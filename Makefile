# Set-up and everyday commands on Debian; see README.md.
#   make run    installs what is missing, builds, and opens the window
#               (with no display: compiles the example with kestrune-cli)
#   make test   installs what is missing, builds, and runs every test
#   make sanitize   the tests again, built with ASan and UBSan
#   make fuzz   every fuzz target for FUZZ_SECONDS each, with the sanitizers
#   make bench  the benchmarks (the converter, the MIDI import, the window), and
#               whole-process figures for kestrune-cli
#   make deb    the Debian package, $(BUILD)/kestrune_VERSION_ARCH.deb
#   make web    the web page, $(BUILD_WEB)/index.html (the core as WebAssembly)
#   make web-serve  serves it on http://127.0.0.1:$(WEB_PORT)/
#   make test-web   the page's tests in headless Chromium, against kestrune-cli
#   make bench-web  the page's speed beside the native compile's
#   make web-screenshot  web/screenshot.png and web/screenshot-help.png afresh, for the README
#   make screenshot   the README's picture of the window, under Xvfb
#   make midi-corpus  real MIDI files from Debian packages, and the import
#               judged on them (tools/midi_corpus/)

BUILD ?= build
BUILD_SANITIZE ?= build-sanitize
BUILD_FUZZ ?= build-fuzz
BUILD_BENCH ?= build-bench
BUILD_WEB ?= build-web
WEB_PORT ?= 8000
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
EXAMPLE ?= examples/kirakira.mml

# Debian packages the build and the tests need; help2man writes kestrune-cli's
# man page, bash-completion says where its completion goes and runs it in its
# test, CPack needs dpkg-shlibdeps (dpkg-dev) and file for the package's
# Depends, and lintian checks the package. The window's test from outside
# runs it on a real X server (xvfb) and reads it as a screen reader would,
# over the accessibility bus (at-spi2-core, on a dbus-daemon session bus)
# with python3-pyatspi. abcmidi's example tunes are MIDI files for the
# import's tests, and midicsv times them apart from our reader. Neovim is
# the real client the language server is tested under.
PACKAGES := cmake g++ make pkg-config strace libgtest-dev qt6-base-dev qt6-translations-l10n \
            qt6-multimedia-dev fonts-ipafont-gothic libsndfile1-dev libsmf-dev \
            help2man bash-completion dpkg-dev file lintian \
            xvfb dbus-daemon at-spi2-core python3-pyatspi abcmidi midicsv neovim

FUZZ_PACKAGES := clang libclang-rt-14-dev
BENCH_PACKAGES := libbenchmark-dev time
# The page: Debian's emscripten compiles the core, npm brings the editor,
# the bundler and Playwright (web/package-lock.json), and the tests drive
# Debian's chromium, so no browser is downloaded. (npm comes with nodejs
# where that is not Debian's own build; Debian's is the package npm.)
WEB_PACKAGES := emscripten nodejs chromium

# A real X server and what drives and photographs the window on it.
SCREENSHOT_PACKAGES := xdotool x11-apps x11-utils netpbm

.PHONY: all run test deb sanitize fuzz bench screenshot deps fuzz-deps bench-deps screenshot-deps \
        web-deps configure build clean web web-serve test-web bench-web web-screenshot midi-corpus

all: build

deps: REQUIRED = $(PACKAGES)
fuzz-deps: REQUIRED = $(PACKAGES) $(FUZZ_PACKAGES)
bench-deps: REQUIRED = $(PACKAGES) $(BENCH_PACKAGES)
web-deps: REQUIRED = $(PACKAGES) $(WEB_PACKAGES)
screenshot-deps: REQUIRED = $(PACKAGES) $(SCREENSHOT_PACKAGES)
deps fuzz-deps bench-deps screenshot-deps web-deps:
	@missing=""; \
	for p in $(REQUIRED); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get -o DPkg::Lock::Timeout=600 update -q && DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends $$missing; \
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

screenshot: screenshot-deps build
	tools/screenshot.sh $(BUILD) docs/window.png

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
	cmake -S . -B $(BUILD_BENCH) -DKESTRUNE_BENCH=ON -DKESTRUNE_WITH_QT=ON -DBUILD_TESTING=OFF \
	  -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	$(BUILD_BENCH)/bench/kestrune_bench
	$(BUILD_BENCH)/bench/kestrune_bench_import
	@echo "The language server: a didChange to its publishDiagnostics:"
	$(BUILD_BENCH)/bench/kestrune_bench_lsp
	@echo "The window: the live check (text to marks) and the piano roll's paint:"
	QT_QPA_PLATFORM=offscreen $(BUILD_BENCH)/bench/kestrune_window_bench
	bench/cli_figures.sh $(BUILD_BENCH)
	@echo "Phases of a run on the 10 MB piece:"
	$(BUILD_BENCH)/bench/kestrune-phases $(BUILD_BENCH)/cli-figures/piece-10000000.mml 3

# The page. The core is conversion/ and melody/, the log lines of
# common/uCompileFile and the exporters' table of common/uExportFile, in one
# script with the WebAssembly inside (-sSINGLE_FILE), so index.html works
# opened from the disk as well as from any static server. It is built without -pthread: the
# converter has one thread. Debian's emscripten looks for node-acorn beside
# its own node; NODE_PATH points it at Debian's.
WEB_CORE_SOURCES := $(filter-out %_test.cpp,$(wildcard conversion/*.cpp)) \
  melody/uQktReader.cpp melody/uDecompile.cpp melody/uMmlWriter.cpp melody/uRender.cpp melody/uMidiFile.cpp \
  melody/uMidiImport.cpp melody/uRtttl.cpp melody/uWavFile.cpp common/uCheck.cpp common/uCompileFile.cpp common/uExportFile.cpp \
  common/uFrontEnd.cpp common/uMelodyText.cpp common/uMessages.cpp \
  common/uMidiImportText.cpp common/uImportPreview.cpp common/uInput.cpp common/uDiagnosticText.cpp common/uSourceText.cpp \
  common/uCp932Table.cpp web/uWebCore.cpp
WEB_CORE_HEADERS := $(wildcard conversion/*.h melody/*.h common/*.h)
WEB_PAGE_SOURCES := $(wildcard web/src/*.js) web/package-lock.json examples/kirakira.mml \
  docs/guide/mml-guide.html $(wildcard docs/guide/*.mml)
WEB_STATIC := web/index.html web/kestrune.css web/manifest.webmanifest

$(BUILD_WEB)/kestrune-core.js: $(WEB_CORE_SOURCES) $(WEB_CORE_HEADERS) | web-deps
	@mkdir -p $(BUILD_WEB)
	NODE_PATH=/usr/share/nodejs em++ -std=c++17 -O2 -Wall -Wextra -Iconversion -Imelody -Icommon \
	  $(WEB_CORE_SOURCES) --bind -sMODULARIZE=1 -sEXPORT_NAME=KestruneCore -sSINGLE_FILE=1 \
	  -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web,node -o $@

web/node_modules/.package-lock.json: web/package-lock.json | web-deps
	@command -v npm >/dev/null || { echo "npm is missing: apt-get install npm"; exit 1; }
	cd web && npm ci --no-audit --no-fund

$(BUILD_WEB)/kestrune-page.js: $(WEB_PAGE_SOURCES) web/node_modules/.package-lock.json
	@mkdir -p $(BUILD_WEB)
	web/node_modules/.bin/esbuild web/src/main.js --bundle --format=iife --minify \
	  --target=es2020 --loader:.mml=binary --loader:.html=text --outfile=$@

web: $(BUILD_WEB)/kestrune-core.js $(BUILD_WEB)/kestrune-page.js $(WEB_STATIC)
	cp $(WEB_STATIC) examples/kirakira.mml $(BUILD_WEB)/
	cp app/icons/Kestrune32.png $(BUILD_WEB)/kestrune.png
	cp app/icons/Kestrune.svg $(BUILD_WEB)/kestrune.svg
	@# The service worker's version is the build's files: a changed page is a new cache.
	version=$$(cat $(BUILD_WEB)/kestrune-core.js $(BUILD_WEB)/kestrune-page.js $(WEB_STATIC) web/sw.js app/icons/Kestrune.svg \
	  | sha256sum | cut -c1-16); sed "s/@VERSION@/$$version/" web/sw.js > $(BUILD_WEB)/sw.js
	@echo "The page: $(BUILD_WEB)/index.html (open it, or make web-serve)"

web-serve: web
	node web/serve.mjs $(BUILD_WEB) $(WEB_PORT)

# The generator of the benchmarks' pieces, for the agreement test; it needs
# only the melody file's format header.
$(BUILD_WEB)/kestrune-piecegen: bench/kestrune_piecegen.cpp tests/uPieceGen.cpp tests/uPieceGen.h | deps
	@mkdir -p $(BUILD_WEB)
	g++ -std=c++17 -O2 -Itests -Iconversion bench/kestrune_piecegen.cpp tests/uPieceGen.cpp -o $@

test-web: build web $(BUILD_WEB)/kestrune-piecegen
	KESTRUNE_CLI=$(CURDIR)/$(BUILD)/kestrune-cli KESTRUNE_PIECEGEN=$(CURDIR)/$(BUILD_WEB)/kestrune-piecegen \
	KESTRUNE_WEB=$(CURDIR)/$(BUILD_WEB) node --test --test-concurrency=1 web/test/*.test.mjs

bench-web: web $(BUILD_WEB)/kestrune-piecegen bench-deps
	cmake -S . -B $(BUILD_BENCH) -DKESTRUNE_BENCH=ON -DKESTRUNE_WITH_QT=OFF -DBUILD_TESTING=OFF \
	  -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target kestrune-phases
	KESTRUNE_PHASES=$(CURDIR)/$(BUILD_BENCH)/bench/kestrune-phases \
	KESTRUNE_PIECEGEN=$(CURDIR)/$(BUILD_WEB)/kestrune-piecegen node web/bench.mjs $(BUILD_WEB)

web-screenshot: web
	node web/screenshot.mjs $(BUILD_WEB)

# The corpus lives in $(BUILD)/midi-corpus (the packages are fetched once
# and kept there); the judge's table and figures go beside it.
midi-corpus: build
	tools/midi_corpus/build.sh $(BUILD)/midi-corpus
	tools/midi_corpus/judge.py --self-check --corpus $(BUILD)/midi-corpus --cli $(BUILD)/kestrune-cli \
	  --markdown $(BUILD)/midi-corpus/judge.md --json $(BUILD)/midi-corpus/judge.json

clean:
	rm -rf $(BUILD) $(BUILD_SANITIZE) $(BUILD_FUZZ) $(BUILD_BENCH) $(BUILD_WEB)
