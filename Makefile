# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
RUN_DIR := build/scratch

.PHONY: run test deps

deps:
	@scripts/install-deps.sh

run: deps
	cmake -S . -B build -DBUILD_TESTING=OFF
	cmake --build build -j $(JOBS) --target kelmo kelmo-vcalc
	@mkdir -p $(RUN_DIR)
	@scripts/run-scratch.sh $(RUN_DIR)

test: deps
	cmake -S . -B build/test -DKELMO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build build/test -j $(JOBS)
	ctest --test-dir build/test --output-on-failure -j $(JOBS)
