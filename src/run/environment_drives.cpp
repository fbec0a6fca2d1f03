/*
 * Builds a drive map from one environment variable for each letter A to Z.
 */
#include "run/environment_drives.h"

DriveMap DrivesFromEnvironment(Process& process) {
  DriveMap drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    char name[] = "ZANDREL_DRIVE_X";
    // sizeof counts the closing null, so the X stands at size minus 2.
    name[sizeof name - 2] = letter;
    if (const char* root = process.GetEnv(name)) drives.root[letter - 'A'] = root;
  }
  return drives;
}
