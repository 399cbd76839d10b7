BUILD ?= build
# The tests run in a Debug build of their own, where a warning in our code stops the build.
TEST_BUILD ?= $(BUILD)/debug
JOBS ?= $(shell nproc)
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20

.PHONY: run test bench bench-quick bench-units bench-province deps build clean fuzz fuzz-smoke package package-check

# The program, its demo maker and its folder only; the test suites are built by `make test`.
run: TARGETS = --target Quorvel quorvel-mkdemo programdir
run: build
	$(BUILD)/bin/quorvel-mkdemo $(BUILD)/demo
	QUORVEL_HOME=$(abspath $(BUILD))/demo $(BUILD)/bin/Quorvel

test: deps
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Unit operations on generated trees of 10,000 and 50,000 units in three interleaved rounds, with the
# growth between their medians.
bench-units: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/quorvel-bench-units

# A generated province of 5,000 and of 50,000 units, every operation of its clerk against the sqlite3
# shell on the same database, median of 3 rounds, with the longest gap between the window's events of
# each long run; then the same province moved onto a throw-away PostgreSQL server, every operation
# against psql on its database (long: some hours and 3 GB of temporary files).
bench-province: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/quorvel-bench-province 5000 50000 3
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/quorvel-bench-province postgresql 5000 50000 3

# Each figure against the sqlite3 shell on the same rows, as the median of 5 interleaved rounds:
# the detail sheet's save and fill; upload, backup, collection and restore of 100,000 detail lines;
# the audit of 2,000 units; the unit operations' growth from trees of 10,000 to 50,000 units; then the peaks of the upload and the collection at 1,000,000 lines; last the
# collection into a throw-away PostgreSQL server against psql's \copy, and the collection and a save
# with the server's record of changes against the same without it, and as a county's clerk kept to his units,
# median of 3 rounds; 1, 5 and 20
# clerks saving their sheets on one database of such a server while one collects; 40 clerks saving at a
# clerk's pace straight to the server and through PgBouncer in transaction mode with 300 idle clients
# beside them; and a generated province of 500 and 5,000 units (make bench-province for 5,000 and 50,000).
bench: build
	$(BUILD)/bin/quorvel-bench
	$(BUILD)/bin/quorvel-bench-exchange 100000 5
	$(BUILD)/bin/quorvel-bench-audit 2000 5
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/quorvel-bench-units
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/quorvel-bench-province 500 5000 3
	$(BUILD)/bin/quorvel-bench-exchange peaks 1000000
	$(BUILD)/bin/quorvel-bench-exchange postgresql 100000 5
	$(BUILD)/bin/quorvel-bench-clerks 100 3
	$(BUILD)/bin/quorvel-bench-clerks crowd 30 3

# A few minutes: the roads of `make bench` at a smaller size (20,000 lines, 500 units, trees of 2,000 and
# 10,000 units, median of 5 rounds), ratios only, each beside the one recorded in docs/performance.md,
# saying which moved by more than a tenth. Run it before a change to any of these roads lands.
bench-quick: TARGETS = --target quorvel-bench-quick
bench-quick: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/quorvel-bench-quick docs/performance.md

deps:
	./scripts/install-deps.sh

# The Debian package, in build/package/ (debian/: the build is incremental in build/deb), checked by lintian.
package: deps
	dpkg-checkbuilddeps
	debian/rules clean
	rm -f build/package/quorvel_*.deb
	DEB_BUILD_OPTIONS="parallel=$(JOBS) nocheck" debian/rules binary
	lintian --fail-on error build/package/quorvel_*.deb
	desktop-file-validate debian/quorvel/usr/share/applications/quorvel.desktop
	appstreamcli validate --no-net debian/quorvel/usr/share/metainfo/org.lumbrix.quorvel.metainfo.xml

# The package installed, started, upgraded and removed on a clean Debian 12 root, as an administrator would.
package-check: package
	./scripts/check-package.sh build/package

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) $(TARGETS)

# libFuzzer harnesses (fuzz/), built with clang and sanitizers in a build folder of their own.
fuzz: deps
	./scripts/install-fuzz-deps.sh
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target quorvel_fuzz

# Each harness for FUZZ_SECONDS; fails on a finding.
fuzz-smoke: fuzz
	./scripts/fuzz-smoke.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
