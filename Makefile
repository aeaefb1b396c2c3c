# Quick start:  make run   (build and start, simulated board)
#               make test  (build and run every test)
# Release by default; a developer who wants a debugger's symbols asks for them:
#               make test BUILD_TYPE=RelWithDebInfo
BUILD ?= build
BUILD_TYPE ?= Release
CMAKE_FLAGS ?=
# The tests share no folder and no clock, so they run side by side on every core.
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench clean

deps:
	bash scripts/install-deps.sh

# Configured again only when the build type asked for is not the one of the build folder.
configure:
	@grep -qx 'CMAKE_BUILD_TYPE:STRING=$(BUILD_TYPE)' $(BUILD)/CMakeCache.txt 2>/dev/null || \
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: deps configure
	cmake --build $(BUILD)

# The program and the sibling tools it hands programs to, nothing else: the tests wait.
run: deps configure
	cmake --build $(BUILD) --target zeko zekosim zekotrans
	$(BUILD)/zeko

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest -j$(JOBS) --output-on-failure

# Every benchmark runs to its end, one after the other; the window benchmarks find or start
# a real X display themselves. A benchmark that fails is named at the end.
bench: build
	@failed=""; for b in $(BUILD)/bench/bench_*; do echo "== $$b"; \
	  QT_QPA_PLATFORM=offscreen $$b || failed="$$failed $$(basename $$b)"; done; \
	if [ -n "$$failed" ]; then echo "failed:$$failed"; exit 1; fi

clean:
	rm -rf $(BUILD)
