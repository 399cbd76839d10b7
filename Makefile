BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test bench deps build clean

run: build
	$(BUILD)/bin/quorvel-mkdemo $(BUILD)/demo
	QUORVEL_HOME=$(abspath $(BUILD))/demo $(BUILD)/bin/Quorvel

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bin/quorvel-bench

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD)
