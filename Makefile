# Entry points: `make run` builds and runs the solver, `make test` builds and runs
# every test, then the sanitized suite, the fuzz runs and the format check. Both
# install missing build dependencies first (Debian, as root).
#
# Options of the run: make run ARGS="--element quad --degree 1 --level 3"
# (`build/bin/poisson --help` lists them). The defaults of the run without options
# can be changed at build time: make run ELEM_TYPE=0 ELEM_DEGREE=1 MESH_LEVEL=3
# (kept in the build directory's cache until changed again).
#
# Convergence study: make convergence [PROBLEM=smooth] [FIRST_LEVEL=1] [LAST_LEVEL=7]

BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

CMAKE_ARGS := -DCMAKE_BUILD_TYPE=Release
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
.PHONY: sanitize fuzz format-check
.PHONY: convergence

PROBLEM ?= smooth
FIRST_LEVEL ?= 1
LAST_LEVEL ?= 7

run: deps-build build
	$(BUILD_DIR)/bin/poisson $(ARGS)
ifeq ($(strip $(ARGS)),)
	@echo "Results written:"
	@sed 's/^/  /' $(BUILD_DIR)/result-files.txt
else
	@echo "Results written below the output root (default: this folder), in vtkFiles/ and Matlab_Postprocessing/."
endif

test: deps-test configure
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory sanitize
	$(MAKE) --no-print-directory fuzz
	$(MAKE) --no-print-directory format-check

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
	  -DPOISSON_SANITIZE=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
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
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
