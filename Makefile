# make run: build the app and start it.  make test: build everything and run every test.
# make install / make uninstall: the app, its menu entry and icons under PREFIX (default ~/.local).
# make packages: the Debian package and the Windows installer, in build/packages/.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# A Node that install-deps fetched for this project (the machine's being too old) comes first.
export PATH := $(CURDIR)/.tools/node/bin:$(PATH)

PREFIX ?= $(HOME)/.local

.PHONY: run test deps deps-run deps-bench deps-packages web host windows windows-program packages \
  format lint bench install uninstall

# Running needs fewer packages than the tests: run installs only its own (scripts/install-deps.sh).
# The second make reads the page's inputs after the packages are in place.
run: deps-run
	@$(MAKE) --no-print-directory $(app)
	@exec $(app)

test: host windows packages
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

deps:
	@scripts/install-deps.sh test
deps-run:
	@scripts/install-deps.sh run
deps-bench:
	@scripts/install-deps.sh bench
deps-packages:
	@scripts/install-deps.sh packages

# A second make, so that the page's inputs are read after deps has installed the packages.
web: deps
	@$(MAKE) --no-print-directory dist/index.html

# The page is built again only when what goes into dist/ changed: its sources, packages or
# configuration (a folder's time changes when a file in it comes or goes). Tests and their
# configuration are left out, so an untouched dist/ keeps the host from re-embedding and relinking;
# the tests' types are checked by the test web_typecheck.
page_inputs := $(shell find web/src -path web/src/testing -prune -o \
    \( -type d -o -type f ! -name '*.test.*' \) -print) \
  $(filter-out web/vitest.%,$(wildcard web/index.html web/package.json web/package-lock.json \
    web/*.config.* web/tsconfig*.json web/node_modules/.quenlark-lock-sha))

dist/index.html: $(page_inputs)
	cd web && npm run --silent build || { rm -f ../dist/index.html; exit 1; }

# The app is built again only when the host's sources or the page changed, and then alone: the test
# programs need not be up to date for it to start.
app := $(BUILD_DIR)/src/shell/quenlark
server := $(BUILD_DIR)/src/shell/quenlark-server
$(app) $(server): $(shell find host -mindepth 1 \( -type f -o -type d \)) dist/index.html Makefile
	$(configure) $(if $(wildcard $(BUILD_DIR)/CMakeCache.txt),,-DQUENLARK_TESTS=OFF)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(notdir $@)
	@touch $@

# A build folder first made by run or install leaves out the tests, whose packages run does not
# install; host turns them on.
configure = cmake -S host -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
host: web
	$(configure) -DQUENLARK_TESTS=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The Windows executables, cross-built with the native build's build-time tools; the tests run them
# under Wine.
windows_configure = cmake -S host -B $(BUILD_DIR)/windows -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/host/cmake/mingw-w64-posix.cmake \
  -DQUENLARK_HOST_TOOLS=$(abspath $(BUILD_DIR)) >/dev/null
windows: host
	$(windows_configure) -DQUENLARK_TESTS=ON
	cmake --build $(BUILD_DIR)/windows -j $(JOBS)

# The Windows desktop program alone; as for the app, a folder it makes first leaves out the tests.
windows-program:
	$(windows_configure) $(if $(wildcard $(BUILD_DIR)/windows/CMakeCache.txt),,-DQUENLARK_TESTS=OFF)
	cmake --build $(BUILD_DIR)/windows -j $(JOBS) --target quenlark

# The second make builds the programs once the packages' tools are in place.
packages: deps-packages
	@$(MAKE) --no-print-directory $(app) windows-program
	scripts/build-deb.sh $(BUILD_DIR) $(BUILD_DIR)/packages
	scripts/build-windows-installer.sh $(BUILD_DIR)/windows $(BUILD_DIR)/packages

format:
	find host bench -name '*.cpp' -o -name '*.hpp' | xargs -r clang-format -i
	cd web && npx prettier --write .

lint:
	cd web && npx eslint . && npx prettier --check .

bench: deps-bench
	@$(MAKE) --no-print-directory $(server)
	bench/run.sh $(BUILD_DIR)

install: deps-run
	@$(MAKE) --no-print-directory $(app)
	@scripts/install-user.sh $(BUILD_DIR) "$(PREFIX)"

uninstall:
	@scripts/uninstall-user.sh "$(PREFIX)"
