// The flag Ctrl-C and the termination signals set, for the host's own file
// layer: a read waiting on a pipe gives way to a break, so the run can act on
// it at its next line.
#ifndef ZANDREL_PLATFORM_BREAK_FLAG_H_
#define ZANDREL_PLATFORM_BREAK_FLAG_H_

bool HostBreakRequested();

#endif  // ZANDREL_PLATFORM_BREAK_FLAG_H_
