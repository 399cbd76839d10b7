#pragma once

// Runs the program: settings, database, then the windows. Returns the exit code.
int RunQuorvel(int argc, char** argv);
