# The two everyday commands. Both install what they need on a fresh Debian 12
# machine (as root) or say which apt-get line to run.
#   make run   build and start the simulated camera (root ./sim-root)
#   make test  build and run every test (host preset: ASan + UBSan)

JOBS ?= $(shell nproc)
ROOT ?= ./sim-root

.PHONY: run test deps build build-release arm arm-test bench clean

deps:
	@scripts/ensure-deps.sh build

build: deps
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS)

build-release: deps
	cmake --preset host-release >/dev/null
	cmake --build --preset host-release -j $(JOBS)

run: build-release
	build/host-release/tools/korvex-sim --root $(ROOT)

test: build
	ctest --preset host -j $(JOBS)

arm: deps
	@scripts/ensure-deps.sh cross
	cmake --preset arm >/dev/null
	cmake --build --preset arm -j $(JOBS)

arm-test: arm
	ctest --preset arm -j $(JOBS)

bench: build-release
	@for b in build/host-release/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

clean:
	rm -rf build
