// The run from start to end: settings, last-run stamp, the log read in its skip
// and count phases, the new stamp, and the closing report.
#ifndef ZANDREL_RUN_RUN_SEQUENCE_H_
#define ZANDREL_RUN_RUN_SEQUENCE_H_

// Runs the whole program and returns the exit status of a complete run (0).
// A failed file operation or a break ends the process from inside.
int RunZandrel();

#endif  // ZANDREL_RUN_RUN_SEQUENCE_H_
