// The run from start to end: settings, last-run stamp, the log read in its skip
// and count phases, the new stamp, and the closing report.
#ifndef ZANDREL_RUN_RUN_SEQUENCE_H_
#define ZANDREL_RUN_RUN_SEQUENCE_H_

struct Env;

// Runs the whole program on `env` and returns its exit status: 0 after a
// complete run; after a failed file operation the DOS error number, with
// "Runtime error NNN at SSSS:OOOO." on standard output; after a break 255,
// with "^C". The screen, if it was shown, is taken down before either report.
int RunZandrel(Env& env);

#endif  // ZANDREL_RUN_RUN_SEQUENCE_H_
