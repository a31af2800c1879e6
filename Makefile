# The two commands: `make run` and `make test`. Everything else lives in
# scripts/install-deps and the CMake presets.
.PHONY: run test bench deps format clean

deps:
	@scripts/install-deps

test: deps
	cmake --preset test
	cmake --build --preset test
	ctest --preset test -j $$(nproc)

# Builds only what the application runs (libraries, tools, the application),
# never the tests.
run: deps
	cmake --preset release
	cmake --build --preset run
	@scripts/run-app

bench: deps
	cmake --preset release
	cmake --build --preset release
	@failed=""; for b in build/release/bench/*_bench; do echo "== $$b"; "$$b" || failed="$$failed $$b"; done; \
	if [ -n "$$failed" ]; then echo "failed:$$failed"; exit 1; fi

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
