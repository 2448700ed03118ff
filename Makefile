# Entry points: `make run` builds and runs the solver, `make test` builds and runs
# every test. Both install missing build dependencies first (Debian, as root).
#
# Options of the run: make run ARGS="--element quad --degree 1 --level 3"
# (`build/bin/poisson --help` lists them). The defaults of the run without options
# can be changed at build time: make run ELEM_TYPE=0 ELEM_DEGREE=1 MESH_LEVEL=3
# (kept in the build directory's cache until changed again).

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

build: configure
	cmake --build $(BUILD_DIR) --target poisson meshgen -j $(JOBS)

bench: deps-build configure
	cmake --build $(BUILD_DIR) -j $(JOBS)
	bench/run_timing.sh $(BUILD_DIR)

configure:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS)

deps-build:
	@scripts/install-deps build

deps-test:
	@scripts/install-deps test

clean:
	rm -rf $(BUILD_DIR)
