/*
 * Runs the whole program inside the test process: environment lookups come from a map the test
 * fills, and Run works in the board's directory for one run, then returns to the previous one.
 */
#include "support/fake_env.h"

#include <unistd.h>

#include "platform/dos_path.h"
#include "run/run_sequence.h"

const char* FakeProcess::GetEnv(const char* name) {
  auto found = vars.find(name);
  return found == vars.end() ? nullptr : found->second.c_str();
}

bool FakeProcess::ProgramPath(std::string& path) {
  if (program_path.empty()) return false;
  path = HostPathToDos(program_path);
  return true;
}

TestEnv::TestEnv(const std::string& dir, const DriveMap& drives)
    : host_files(NewHostFileSystem(drives)), faults(*host_files), dir_(dir) {
  process.program_path = dir + "/zandrel";
}

int TestEnv::Run(RunMode mode) {
  // The run's relative paths are the board's, as for a run started there.
  char* before = getcwd(nullptr, 0);
  if (chdir(dir_.c_str()) != 0) return -1;
  Env e = env();
  int status = RunZandrel(e, mode);
  // Null means getcwd failed, so there is no directory to return to.
  if (before) {
    if (chdir(before) != 0) status = -1;
    free(before);
  }
  return status;
}
