BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test deps build clean

# The program, its demo maker and its folder only; the test suites are built by `make test`.
run: TARGETS = --target Quorvel quorvel-mkdemo programdir
run: build
	$(BUILD)/bin/quorvel-mkdemo $(BUILD)/demo
	QUORVEL_HOME=$(abspath $(BUILD))/demo $(BUILD)/bin/Quorvel

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) $(TARGETS)

clean:
	rm -rf $(BUILD)
