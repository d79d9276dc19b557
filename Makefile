# The two commands: `make run` to play, `make test` to test. See README.md.
BUILD      ?= build
BUILD_SAN  ?= build-san
BUILD_FUZZ ?= build-fuzz
JOBS       ?= $(shell nproc)
FONT_SEEDS := $(wildcard /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
	/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf \
	/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf \
	/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf \
	/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf)
CMAKE_GEN  := -G Ninja

.PHONY: all deps build build-san data run test test-normal test-san bench fuzz-smoke clean

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(BUILD_SAN)/build.ninja:
	cmake -S . -B $(BUILD_SAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DDW_SANITIZE=ON

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-san: $(BUILD_SAN)/build.ninja
	cmake --build $(BUILD_SAN) -j $(JOBS)

# The sample data, as loose files and as the archive, in $(BUILD)/data.
data: build
	bash scripts/build-data $(BUILD)

run: deps data
	cd $(BUILD)/data && ../dunewick

test: deps
	$(MAKE) test-normal
	$(MAKE) test-san

test-normal: build data
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

test-san: build-san
	bash scripts/build-data $(BUILD_SAN)
	cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 900

bench: build data
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done
	@echo "== bench/startup.py"; python3 bench/startup.py $(BUILD)/dunewick $(BUILD)/data

fuzz-smoke: deps
	cmake -S . -B $(BUILD_FUZZ) $(CMAKE_GEN) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DDW_FUZZ=ON -DDW_TESTS=OFF -DDW_BENCH=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	@# The font target starts from whole faces: those the build installs and the sample data's.
	@mkdir -p $(BUILD_FUZZ)/seeds/font_file
	@cp fuzz/seeds/font_file/* $(FONT_SEEDS) $(BUILD_FUZZ)/seeds/font_file/
	@cp $(BUILD)/data/Fonts/*.ttf $(BUILD_FUZZ)/seeds/font_file/ 2>/dev/null || true
	@for f in $(BUILD_FUZZ)/fuzz/fuzz_*; do \
		name=$$(basename $$f | sed 's/^fuzz_//'); seeds=fuzz/seeds/$$name; \
		[ -d $(BUILD_FUZZ)/seeds/$$name ] && seeds=$(BUILD_FUZZ)/seeds/$$name; \
		echo "== $$f"; mkdir -p $(BUILD_FUZZ)/corpus/$$(basename $$f); \
		$$f -max_total_time=20 $(BUILD_FUZZ)/corpus/$$(basename $$f) $$seeds || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ)
