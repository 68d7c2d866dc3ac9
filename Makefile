# SPDX-License-Identifier: MIT
# Thin wrapper around CMake.  `make` builds build/vl3 and build/getvl3,
# `make test` builds and runs every test, `make demo` runs the sample board.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all programs configure test demo clean install uninstall deb sanitize bench fuzz

# Plain builds leave the tests out, so they need no GoogleTest; `make test`
# turns them on in the same build directory (the libraries are not rebuilt
# for the switch).  $(1) is ON or OFF.
define configure
	@if [ ! -f $(BUILD)/CMakeCache.txt ] || ! grep -qx 'VL3_TESTS:BOOL=$(1)' $(BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD) -DVL3_TESTS=$(1) $(CMAKE_FLAGS); fi
endef

all: programs

programs:
	$(call configure,OFF)
	cmake --build $(BUILD) -j $(JOBS)

configure:
	$(call configure,OFF)

test:
	$(call configure,ON)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: programs
	sh demo/run.sh --programs $(BUILD) $(BUILD)/demo

# PREFIX=/usr picks the prefix; DESTDIR=/tmp/stage puts the tree under a
# staging directory, as packagers expect.  The programs are stripped; what
# was installed is listed in $(BUILD)/install_manifest.txt, and the
# directories the install made in $(BUILD)/install_dirs.txt: `make
# uninstall` removes the files again, then those directories that are
# empty (give it the same DESTDIR).
install: programs
	$(if $(DESTDIR),DESTDIR='$(DESTDIR)') cmake --install $(BUILD) --strip $(if $(PREFIX),--prefix '$(PREFIX)')

uninstall:
	$(if $(DESTDIR),DESTDIR='$(DESTDIR)') cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P packaging/uninstall.cmake

# The Debian package, built by dpkg-buildpackage from a copy of the tree in
# $(BUILD)/deb; the .deb lands there too and lintian checks it.
deb:
	sh packaging/make_deb.sh $(BUILD)/deb

sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DVL3_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# Each fuzz target for FUZZ_SECONDS (clang's libFuzzer, own build directory).
FUZZ_SECONDS ?= 20
fuzz:
	sh fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

bench: programs
	sh bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz build-install
