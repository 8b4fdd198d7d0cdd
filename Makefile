# make run: build everything and start Quenlark.  make test: build everything and run every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# A Node that install-deps fetched for this project (the machine's being too old) comes first.
export PATH := $(CURDIR)/.tools/node/bin:$(PATH)

.PHONY: run test deps web host windows format lint bench

run: web
	@$(MAKE) --no-print-directory $(app)
	@exec $(app)

test: host windows
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

deps:
	@scripts/install-deps.sh

# A second make, so that the page's inputs are read after deps has installed the packages.
web: deps
	@$(MAKE) --no-print-directory dist/index.html

# The page is built again only when its sources, packages or configuration changed (a folder's time
# changes when a file in it comes or goes); an untouched dist/ also keeps the host from re-embedding.
page_inputs := $(shell find web/src web/tests \( -type f -o -type d \)) \
  $(wildcard web/index.html web/package.json web/package-lock.json web/*.config.* \
    web/tsconfig*.json web/node_modules/.quenlark-lock-sha)

dist/index.html: $(page_inputs)
	cd web && npm run --silent build || { rm -f ../dist/index.html; exit 1; }

# The app is built again only when the host's sources or the page changed, and then alone: the test
# programs need not be up to date for it to start.
app := $(BUILD_DIR)/src/shell/quenlark
$(app): $(shell find host -mindepth 1 \( -type f -o -type d \)) dist/index.html Makefile
	$(configure)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target quenlark
	@touch $@

configure = cmake -S host -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
host: web
	$(configure)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The Windows executables, cross-built with the native build's build-time tools; the tests run them
# under Wine.
windows: host
	cmake -S host -B $(BUILD_DIR)/windows -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/host/cmake/mingw-w64-posix.cmake \
	  -DQUENLARK_HOST_TOOLS=$(abspath $(BUILD_DIR)) >/dev/null
	cmake --build $(BUILD_DIR)/windows -j $(JOBS)

format:
	find host bench -name '*.cpp' -o -name '*.hpp' | xargs -r clang-format -i
	cd web && npx prettier --write .

lint:
	cd web && npx eslint . && npx prettier --check .

bench: host
	bench/run.sh $(BUILD_DIR)
