// Where the drives of the board's DOS paths lie on this host, as the
// ZANDREL_DRIVE_X variables say: for the file system, and for the run that
// tells whether two paths name one directory.
#ifndef ZANDREL_RUN_ENVIRONMENT_DRIVES_H_
#define ZANDREL_RUN_ENVIRONMENT_DRIVES_H_

#include "platform/file_system.h"
#include "platform/process.h"

// ZANDREL_DRIVE_C and its like, as the environment gives them.
DriveMap DrivesFromEnvironment(Process& process);

#endif  // ZANDREL_RUN_ENVIRONMENT_DRIVES_H_
