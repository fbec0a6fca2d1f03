#include "run/run_sequence.h"

int RunZandrel() { return 0; }
