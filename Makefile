BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test deps build clean bench-units

run: build
	$(BUILD)/bin/quorvel-mkdemo $(BUILD)/demo
	QUORVEL_HOME=$(abspath $(BUILD))/demo $(BUILD)/bin/Quorvel

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Unit operations on generated trees of 10,000 and 50,000 units, with the growth between them.
bench-units: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/quorvel-bench-units

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD)
