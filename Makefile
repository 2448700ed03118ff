# Entry points: `make run` builds and runs the solver; `make test` checks the format,
# builds and runs every test on the full build and on the minimal one (no optional
# library), tries `make run` in a fresh copy, then runs the sanitized suite and the fuzz
# runs, and prints how long each part took. Both install missing Debian packages first
# (as root).
#
# Options of the run: make run ARGS="--element quad --degree 1 --level 3"
# (`build/bin/poisson --help` lists them); `make run` then names the files they wrote.
# The defaults of the run without options can be changed at build time:
# make run ELEM_TYPE=0 ELEM_DEGREE=1 MESH_LEVEL=3 (kept in the build directory's cache
# until changed again; `make run` shows them on every run). make run DEFAULTS=1 goes back
# to CMakeLists.txt's defaults (quadratic triangles, level 5) for those not given with it.
#
# Convergence study: make convergence [PROBLEM=smooth] [FIRST_LEVEL=1] [LAST_LEVEL=7]

BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

CMAKE_ARGS := -DCMAKE_BUILD_TYPE=Release
ifeq ($(DEFAULTS),1)
CMAKE_ARGS += -UPOISSON_ELEM_TYPE -UPOISSON_ELEM_DEGREE -UPOISSON_MESH_LEVEL
endif
ifdef ELEM_TYPE
CMAKE_ARGS += -DPOISSON_ELEM_TYPE=$(ELEM_TYPE)
endif
ifdef ELEM_DEGREE
CMAKE_ARGS += -DPOISSON_ELEM_DEGREE=$(ELEM_DEGREE)
endif
ifdef MESH_LEVEL
CMAKE_ARGS += -DPOISSON_MESH_LEVEL=$(MESH_LEVEL)
endif

.PHONY: run test build bench deps-build deps-test configure clean
.PHONY: suite minimal run-command-check sanitize fuzz format-check
.PHONY: convergence

PROBLEM ?= smooth
FIRST_LEVEL ?= 1
LAST_LEVEL ?= 7

run: deps-build build
	@scripts/make-run configuration $(BUILD_DIR) $(ARGS)
ifeq ($(strip $(ARGS)),)
	$(BUILD_DIR)/bin/poisson $(ARGS)
	@echo "Results written:"
	@sed 's/^/  /' $(BUILD_DIR)/result-files.txt
else
	@scripts/make-run options $(BUILD_DIR) $(ARGS)
endif

# Every part of the test run, each timed; the times are printed at the end.
TEST_TIMES = $(BUILD_DIR)/test-times.txt
test: deps-test
	@mkdir -p $(BUILD_DIR) && : >$(TEST_TIMES)
	@scripts/timed $(TEST_TIMES) format $(MAKE) --no-print-directory format-check
	@scripts/timed $(TEST_TIMES) suite $(MAKE) --no-print-directory suite
	@scripts/timed $(TEST_TIMES) minimal $(MAKE) --no-print-directory minimal
	@scripts/timed $(TEST_TIMES) run-command $(MAKE) --no-print-directory run-command-check
	@scripts/timed $(TEST_TIMES) sanitize $(MAKE) --no-print-directory sanitize
	@scripts/timed $(TEST_TIMES) fuzz $(MAKE) --no-print-directory fuzz
	@echo "make test: every part passed; wall time of each:" && cat $(TEST_TIMES)

# The whole suite on the full build (every optional library that is installed).
suite: deps-test configure
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The suite on the minimal build: every optional library switched off, as a machine
# without them builds it. Tests that need one are skipped and say why.
MINIMAL_DIR ?= build-minimal
MINIMAL_SWITCHES := -DPOISSON_WITH_CHOLMOD=OFF -DPOISSON_WITH_MPI=OFF -DPOISSON_WITH_HYPRE=OFF \
  -DPOISSON_WITH_GMSH=OFF -DPOISSON_WITH_METIS=OFF -DPOISSON_WITH_ZLIB=OFF \
  -DPOISSON_WITH_BENCHMARK=OFF
minimal: deps-test
	cmake -S . -B $(MINIMAL_DIR) -DCMAKE_BUILD_TYPE=Release $(MINIMAL_SWITCHES)
	cmake --build $(MINIMAL_DIR) -j $(JOBS)
	cd $(MINIMAL_DIR) && ctest --output-on-failure -j $(JOBS)

# The README's first command in a fresh copy of the checkout, its results checked.
run-command-check: deps-test
	scripts/check-run-command

build: configure
	cmake --build $(BUILD_DIR) --target poisson meshgen -j $(JOBS)

bench: deps-build configure
	cmake --build $(BUILD_DIR) -j $(JOBS)
	bench/run_timing.sh $(BUILD_DIR)

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (and Eigen's own index checks, which the release build leaves out).
SANITIZE_DIR ?= build-sanitize
sanitize: deps-test
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
	  -DPOISSON_SANITIZE=ON -DPOISSON_WITH_BENCHMARK=OFF
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# A bounded run of each fuzz target (FUZZ_SECONDS each), see scripts/fuzz.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps-test
	scripts/fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)

format-check: deps-test
	scripts/check-format

# The convergence study of one problem over a range of levels, see scripts/convergence.
convergence: deps-test build
	scripts/convergence --bin $(BUILD_DIR)/bin --problem $(PROBLEM) --first $(FIRST_LEVEL) --last $(LAST_LEVEL)

configure:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS)

deps-build:
	@scripts/install-deps build

deps-test:
	@scripts/install-deps test

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR) $(MINIMAL_DIR)
