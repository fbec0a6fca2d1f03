// The settings file "ZANDREL.CFG" in the program directory: the program's only
// configuration.
#ifndef ZANDREL_SETTINGS_SETTINGS_H_
#define ZANDREL_SETTINGS_SETTINGS_H_

#include "base/run_state.h"
#include "base/short_text.h"
#include "base/status.h"

class FileSystem;

// Fills run.Settings from the settings file in the directory of
// `program_path`, reading its lines through run.CurrentLine. A missing or
// unreadable file fails (2 when it is missing). Nothing in the contents is
// validated: unknown keys, comments and blank lines are skipped.
Status ReadSettings(RunState& run, FileSystem& files, const ShortText& program_path);

// The settings file's path for a program file at `program_path`.
ShortText SettingsPath(const ShortText& program_path);

#endif  // ZANDREL_SETTINGS_SETTINGS_H_
