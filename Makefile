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

.PHONY: all deps build build-san data run test test-normal test-san bench fuzz-seeds fuzz-smoke fuzz-rate fuzz-check clean

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDW_WERROR=ON

$(BUILD_SAN)/build.ninja:
	cmake -S . -B $(BUILD_SAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DDW_SANITIZE=ON -DDW_WERROR=ON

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
	$(MAKE) fuzz-check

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

# The targets that read the game's data start from the sample data's own files: $(BUILD)/data.
FUZZ_SECONDS ?= 20
FUZZ_CORPUS  ?= $(BUILD_FUZZ)/corpus
FUZZ_DATA    := $(abspath $(BUILD))/data
FUZZ_SEEDS   := $(BUILD_FUZZ)/seeds
LEVEL_FILES  := Game/LevelData/Objekte.cfg Game/LevelData/Felder.cfg Game/LevelData/Rohstoffe.cfg \
	Game/LevelData/Deko/Deko.cfg Game/LevelData/animationen.ani Game/LevelData/Pflanzen.ani \
	Game/LevelData/Deko/Deko.ani Game/Icons/Icons.ani Game/game.prt Game/partikel.prt Game/Game.ani

# The fuzz targets built, and the seeds of those that start from the sample data made.
fuzz-seeds: deps data
	cmake -S . -B $(BUILD_FUZZ) $(CMAKE_GEN) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DDW_FUZZ=ON -DDW_TESTS=OFF -DDW_BENCH=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	@# The font target starts from whole faces: those the build installs and the sample data's.
	@mkdir -p $(FUZZ_SEEDS)/font_file
	@cp fuzz/seeds/font_file/* $(FONT_SEEDS) $(FUZZ_SEEDS)/font_file/
	@cp $(BUILD)/data/Fonts/*.ttf $(FUZZ_SEEDS)/font_file/ 2>/dev/null || true
	@# The game data targets start from the sample's files; the level data target's seeds carry
	@# the number of their file in front.
	@for t in game_config:Game/Game.cfg level_list:Game/Levels.cfg shop:Game/Shop.cfg \
		tutorial:Game/Tutorial.cfg particles:Game/Partikel.cfg fonts:Fonts/fonts.fnt \
		dialog:Game/DialogData/Dialog1.cfg dialog:Game/DialogData/Dialog2.cfg \
		dialog:Game/DialogData/Dialog3.cfg; do \
		mkdir -p $(FUZZ_SEEDS)/$${t%%:*}; cp $(FUZZ_DATA)/$${t#*:} $(FUZZ_SEEDS)/$${t%%:*}/; done
	@mkdir -p $(FUZZ_SEEDS)/level_data; n=0; for f in $(LEVEL_FILES); do \
		{ printf "\\$$(printf %o $$n)"; cat $(FUZZ_DATA)/$$f; } > $(FUZZ_SEEDS)/level_data/$$n; \
		n=$$((n + 1)); done

fuzz-smoke: fuzz-seeds
	@# Absolute folders: the game data targets run in a working folder of their own.
	@for f in $(abspath $(BUILD_FUZZ))/fuzz/fuzz_*; do \
		name=$$(basename $$f | sed 's/^fuzz_//'); seeds=$(abspath fuzz/seeds)/$$name; \
		[ -d $(FUZZ_SEEDS)/$$name ] && seeds=$(abspath $(FUZZ_SEEDS))/$$name; \
		corpus=$(abspath $(FUZZ_CORPUS))/$$(basename $$f); \
		echo "== $$f"; mkdir -p $$corpus; \
		DW_FUZZ_DATA=$(FUZZ_DATA) $$f -max_total_time=$(FUZZ_SECONDS) $$corpus $$seeds || exit 1; \
	done

# Executions a second of each fuzz target (FUZZ_TARGETS, default all) from its seeds alone, runs
# of FUZZ_RATE_SECONDS, with the load average beside each figure; with FUZZ_RATE_REPEAT=N the
# seeds themselves, each run N times without mutation.
FUZZ_RATE_SECONDS ?= 30
FUZZ_RATE_REPEAT  ?=
FUZZ_TARGETS      ?=
fuzz-rate: fuzz-seeds
	DW_FUZZ_DATA=$(FUZZ_DATA) FUZZ_RATE_REPEAT=$(FUZZ_RATE_REPEAT) bash bench/fuzz_rate.sh \
		$(BUILD_FUZZ)/fuzz $(FUZZ_SEEDS) $(FUZZ_RATE_SECONDS) $(FUZZ_TARGETS)

# What CI runs of the fuzz targets: every one built and run for a few seconds from its seeds
# alone (a fresh corpus, so the run stays short), so that a target that no longer builds or
# crashes at once is noticed.
fuzz-check:
	rm -rf $(BUILD_FUZZ)/check-corpus
	$(MAKE) fuzz-smoke FUZZ_SECONDS=3 FUZZ_CORPUS=$(BUILD_FUZZ)/check-corpus

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ)
