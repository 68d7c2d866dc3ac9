# Thin wrapper around CMake.  `make` builds build/vl3 and build/getvl3,
# `make test` builds and runs every test, `make demo` runs the sample board.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all configure test demo clean install sanitize bench fuzz

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: all
	sh demo/run.sh $(BUILD)

# PREFIX=/usr picks the prefix; DESTDIR=/tmp/stage puts the tree under a
# staging directory, as packagers expect.
install: all
	$(if $(DESTDIR),DESTDIR='$(DESTDIR)') cmake --install $(BUILD) $(if $(PREFIX),--prefix '$(PREFIX)')

sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DVL3_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# Each fuzz target for FUZZ_SECONDS (clang's libFuzzer, own build directory).
FUZZ_SECONDS ?= 20
fuzz:
	sh fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

bench: all
	sh bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz
