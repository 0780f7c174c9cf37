# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
RUN_DIR := build/scratch

FUZZ_SECONDS ?= 60
# What make test gives each fuzz target, so that a crash found once is found again.
TEST_FUZZ_SECONDS ?= 20
FUZZ_BUILD := build/fuzz

.PHONY: run test deps test-deps fuzz

# make run installs what building and running need; make test adds the test tools.
deps:
	@scripts/install-deps.sh scripts/packages.txt

test-deps:
	@scripts/install-deps.sh scripts/packages.txt scripts/packages-test.txt

run: deps
	cmake -S . -B build -DBUILD_TESTING=OFF
	cmake --build build -j $(JOBS) --target kelmo kelmo-vcalc
	@mkdir -p $(RUN_DIR)
	@scripts/run-scratch.sh $(RUN_DIR)

test: test-deps
	cmake -S . -B build/test -DKELMO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build build/test -j $(JOBS)
	ctest --test-dir build/test --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(TEST_FUZZ_SECONDS)

# The fuzz targets of fuzz/, built with clang's libFuzzer, ASan and UBSan, each run for
# FUZZ_SECONDS (JOBS at a time).
fuzz: test-deps
	cmake -S . -B $(FUZZ_BUILD) -DKELMO_FUZZ=ON -DBUILD_TESTING=OFF -DKELMO_WERROR=OFF \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)
