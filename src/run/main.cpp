// Zandrel takes no arguments: everything comes from ZANDREL.CFG beside it.
#include "run/run_sequence.h"

int main() { return RunZandrel(); }
