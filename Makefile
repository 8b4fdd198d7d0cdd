# make run: build everything and start Quenlark.  make test: build everything and run every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test deps web host format lint bench

run: host
	@if [ -x $(BUILD_DIR)/src/shell/quenlark ]; then exec $(BUILD_DIR)/src/shell/quenlark; \
	else exec $(BUILD_DIR)/src/shell/quenlark-server; fi

test: host
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

deps:
	@scripts/install-deps.sh

web: deps
	cd web && npm run --silent build

host: web
	cmake -S host -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

format:
	find host bench -name '*.cpp' -o -name '*.hpp' | xargs -r clang-format -i
	cd web && npx prettier --write .

lint:
	cd web && npx eslint . && npx prettier --check .

bench: host
	bench/run.sh $(BUILD_DIR)
