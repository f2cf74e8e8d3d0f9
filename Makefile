# Front door: thin targets over the CMake presets.
JOBS ?= $(shell nproc)
# Seconds each fuzz harness runs: a short pass inside `make test`, a long one for `make fuzz`.
CI_FUZZ_SECONDS ?= 20
FUZZ_SECONDS ?= 600
# Harnesses at once in the short pass: two per core, as each runs for a fixed time (the long pass runs one per core).
CI_FUZZ_JOBS ?= $(shell echo $$(( 2 * $(JOBS) )))
# Tests at once in make test's ctest: two per core, as a third of their time goes on waiting (for the network, timers,
# other processes and X servers), which leaves a core idle at one test per core.
CI_CTEST_JOBS ?= $(shell echo $$(( 2 * $(JOBS) )))

.PHONY: all deps bench-deps layering test test-under-load build gcc-warnings tsan bench bench-report bench-plugin fuzz fuzz-table \
        fuzz-seeds plugin plugin-check host-loop-check run install uninstall \
        format format-check clean

all: test

deps:
	@scripts/install-deps

bench-deps:
	@scripts/install-deps bench

# Fails on any include of a higher area from a lower one, in either library (the orders are in libs/*/LAYERS).
layering:
	@scripts/check-layering libs/corvid
	@scripts/check-layering libs/qorvcommon

# One sanitized tree holds everything make test runs: the test programs, the fuzz harnesses and the plug-in's
# binaries.
build: deps layering
	cmake --preset test
	cmake --build --preset test -j $(JOBS)

# The libraries, tools and plug-in code built by gcc with warnings as errors: the test tree is clang's, and each
# compiler warns of its own.
gcc-warnings: deps layering
	cmake --preset gcc-warnings
	scripts/gcc-warnings $(JOBS)

# ctest runs in a temporary folder of its own, which must hold no test folder afterwards (scripts/run-ctest); its tests
# include the plug-in's checks in hosts and the Standalone program against the simulated system (tests/CMakeLists.txt).
test: layering format-check build gcc-warnings
	scripts/run-ctest --preset test -j $(CI_CTEST_JOBS)
	JOBS=$(CI_FUZZ_JOBS) scripts/fuzz $(CI_FUZZ_SECONDS)

# The whole ctest three times in a row while busy loops hold every core (three per core, under nice): no verdict may
# depend on a quiet machine. Not part of `make test`; scripts/test-under-load starts and stops the load itself.
test-under-load: build
	scripts/test-under-load 3

# The threaded test programs under ThreadSanitizer (the tsan preset), run whole; not part of `make test`. Run it
# whenever threaded code changes. tests/tsan.supp names the reports that are JUCE's own.
TSAN_PROGRAMS = corvid_system_tests corvid_reflector_tests qorvcommon_gateways_tests qorvcommon_mcast_tests \
                qorvcommon_norm_tests qorvcommon_glue_tests source_tessera_tests source_plugin_tests source_common_tests
tsan: deps layering
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS) --target $(TSAN_PROGRAMS)
	@for p in $(TSAN_PROGRAMS); do \
	   echo "== $$p"; \
	   TZ=UTC TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	      build/tsan/tests/$$p --gtest_brief=1 || exit 1; \
	done

bench: bench-deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)

# Runs every benchmark program three times over and prints only their ratio tables (the least time of the three
# counts), and the status texts' times against input size, as bench/README.md quotes them.
bench-report: bench
	@for b in Message Queue String Hashtable Transport; do \
	   echo "== corvid_$${b}Bench"; \
	   build/bench/bench/corvid_$${b}Bench --benchmark_repetitions=3 2>/dev/null | \
	      sed -n '/time \/\|ns per message\|messages per second/,$$p'; \
	done
	@echo "== corvid_StringMatcherBench"
	@build/bench/bench/corvid_StringMatcherBench --benchmark_repetitions=3 2>/dev/null | \
	   sed -n '/Milliseconds per text/,$$p'
	@echo "== qorvcommon_StatusTextBench"
	@build/bench/bench/qorvcommon_StatusTextBench --benchmark_repetitions=3 2>/dev/null | \
	   sed -n '/time against input size/,$$p'
	@echo "== qorvcommon_OSCTextCommandBench"
	@build/bench/bench/qorvcommon_OSCTextCommandBench --benchmark_repetitions=3 2>/dev/null | \
	   sed -n '/Time per input/,$$p'

# What N idle plug-in instances cost in one process, and how fast host moves reach the system (bench/README.md).
# BENCH_PLUGIN_ARGS passes options, e.g. BENCH_PLUGIN_ARGS="--instances 64 --seconds 30".
bench-plugin: bench
	build/bench/bench/plugin_IdleInstancesBench $(BENCH_PLUGIN_ARGS)

# The harnesses alone, optimised in a tree of their own (the fuzz preset, build/fuzz/tree): make test's short pass
# runs them at -O0 in the test tree, where a long run would reach a fraction of the inputs. Ends with the table of
# what each harness did (make fuzz-table prints it again from the logs).
fuzz: deps layering
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	FUZZ_TREE=build/fuzz/tree JOBS=$(JOBS) scripts/fuzz $(FUZZ_SECONDS); rc=$$?; scripts/fuzz-table; exit $$rc

fuzz-table:
	@scripts/fuzz-table

# Rewrites the checked-in seed corpora with the library's own writers.
fuzz-seeds: build
	build/test/fuzz/fuzz_seeds fuzz/corpus

# The plug-in's binaries (Standalone, VST3, LV2), optimised and without sanitizers, so real hosts can load them.
plugin: deps
	cmake --preset plugin
	cmake --build --preset plugin -j $(JOBS)

# Loads the LV2 bundle in lv2info and lv2apply (a test signal must pass through unchanged); one CI check.
plugin-check: plugin
	scripts/check-plugin build/plugin

# jalv.gtk3 with the plug-in's UI open, its instance flooded by the simulated system: the longest gap of a timeout on
# jalv's own loop must stay within 100 ms (scripts/check-host-loop). Not part of make test.
host-loop-check: plugin
	scripts/check-host-loop build/plugin

# Opens the Standalone plug-in against the simulated system, both in a private network namespace. KEEP_LOG=1 keeps
# the run's folder with the logs (else removed at the end), and says where it is; KEEP_LOG=0 does not. The shell make
# starts the recipe with is replaced by the script (exec): make passes a SIGTERM sent to it to its recipe's process
# alone, which must be the script, not a shell that would end without it (a SIGHUP the script learns by itself). The
# recipe is not echoed: the script says what it does. A run ended by a signal that make took too (Ctrl-C, SIGTERM,
# SIGHUP) ends the script with status 0, so that make prints no "Error 130" of it and ends by the signal itself.
run: deps
	@exec env JOBS=$(JOBS) scripts/run-plugin $(if $(filter-out 0,$(KEEP_LOG)),--keep-log)

# Puts the plug-in's VST3 and LV2 bundles where hosts look for a user's plug-ins, ~/.vst3 and ~/.lv2, or with PREFIX
# in PREFIX/lib/vst3 and PREFIX/lib/lv2 (PREFIX=/usr/local for every user), under DESTDIR when set (staging); builds
# build/plugin first where anything changed, as make run does. uninstall removes exactly those two bundles. The
# recipe's shell is replaced by the script (exec), so that a signal sent to make reaches it (see run).
INSTALL_PLACE = $(if $(PREFIX),--prefix '$(PREFIX)') $(if $(DESTDIR),--destdir '$(DESTDIR)')
install: deps
	@exec env JOBS=$(JOBS) scripts/install-plugin $(INSTALL_PLACE)

uninstall:
	@scripts/install-plugin --uninstall $(INSTALL_PLACE)

# Every C++ source and header of the project, as clang-format (the root .clang-format) writes it; both targets need
# deps for clang-format itself (a fresh machine's make test runs format-check before anything else is installed).
SOURCE_FILES = find libs source tests tools bench fuzz \( -name '*.h' -o -name '*.cpp' \) -print0
format: deps
	@echo "format: clang-format -i over every source file"
	@$(SOURCE_FILES) | xargs -0 -r clang-format -i

# Fails, naming each file and line, where a source file is not as clang-format would write it.
format-check: deps
	@echo "format-check: every source file as clang-format writes it"
	@$(SOURCE_FILES) | xargs -0 -r clang-format --dry-run -Werror || \
	   { echo "format-check: the files above are not formatted; run make format" >&2; exit 1; }

clean:
	rm -rf build
