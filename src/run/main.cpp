// Zandrel takes no arguments: everything comes from ZANDREL.CFG beside it.
#include <memory>

#include "platform/env.h"
#include "run/run_sequence.h"

namespace {

// ZANDREL_DRIVE_C and its like, as the environment gives them.
DriveMap DrivesFromEnvironment(Process& process) {
  DriveMap drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    char name[] = "ZANDREL_DRIVE_X";
    name[sizeof name - 2] = letter;
    if (const char* root = process.GetEnv(name)) drives.root[letter - 'A'] = root;
  }
  return drives;
}

}  // namespace

int main(int, char** argv) {
  std::unique_ptr<Process> process = NewHostProcess(argv[0]);
  std::unique_ptr<FileSystem> files = NewHostFileSystem(DrivesFromEnvironment(*process));
  std::unique_ptr<Clock> clock = NewHostClock();
  std::unique_ptr<Terminal> terminal = NewHostTerminal();
  Env env{*files, *clock, *process, *terminal};
  return RunZandrel(env);
}
