/*
 * Hands the command line to the application and returns its exit code.
 */
#include "app/AppMain.h"

int main(int argc, char** argv) { return RunQuorvel(argc, argv); }
