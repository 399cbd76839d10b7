#pragma once
#include "DemoDatabase.h"

// The demo's program folder with its reporting unit 110100 current, as a clerk reaches the main
// window. StartWindows loads what the start-up loads for the windows (colours, configuration, code
// tables) and registers the windows of the menus and the audit's passes.
class DemoProgramTest : public DemoDatabaseTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void StartWindows();
};
