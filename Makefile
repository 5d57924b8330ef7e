# The two everyday commands. Both install what they need on a fresh Debian 12
# machine (as root) or say which apt-get line to run.
#   make run   build and start the simulated camera (root ./sim-root)
#   make test  build and run every test (host preset: ASan + UBSan)

JOBS ?= $(shell nproc)
# Most tests wait on the simulated board's timers rather than compute, so
# they run two per core (at least four at once); the key-timing tests run
# alone (RUN_SERIAL, tests/CMakeLists.txt).
TEST_JOBS ?= $(shell n=$$(nproc); j=$$((n * 2)); [ $$j -lt 4 ] && j=4; echo $$j)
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
	ctest --preset host -j $(TEST_JOBS)

arm: deps
	@scripts/ensure-deps.sh cross
	cmake --preset arm >/dev/null
	cmake --build --preset arm -j $(JOBS)

arm-test: arm
	ctest --preset arm -j $(TEST_JOBS)

bench: build-release
	@for b in build/host-release/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

clean:
	rm -rf build
