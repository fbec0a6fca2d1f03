// A run the superuser starts (root's crontab) over a board whose files a
// user can write, with that user attacking it: the run may do no more than
// the board's own user could, follows no link or swapped directory into
// what that user may not reach, and shows nothing it should not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_board.h"
#include "test_host.h"

#ifndef ZANDREL_FAULTY_BINARY
#define ZANDREL_FAULTY_BINARY "zandrel_faulty"
#endif

namespace {

// The board's own user, who attacks it: nobody.
constexpr uid_t kAttacker = 65534;

const std::string kSecret = "db.password = hunter2-SECRET\r\n";

class RootSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the superuser's runs need root";
    // What only root may read: a file in a directory only root may enter.
    ASSERT_EQ(chmod(secret.dir().c_str(), 0700), 0);
    secret.Write("db.password", kSecret);
    ASSERT_EQ(chmod(secret.Path("db.password").c_str(), 0600), 0);
    secret.Write("note.txt", "NOTE.TXT     [00] root's own note\r\n");
    ASSERT_EQ(chmod(secret.Path("note.txt").c_str(), 0600), 0);
    board.WriteSettings();
    board.Write("areas.lst", "AREA\r\n");
    board.WriteStamp(1, 1, 2026, 0, 0);
  }

  // Gives every file of the board to the attacker, as the board's own.
  void GiveBoardAway() {
    std::vector<std::string> paths = {board.dir()};
    for (size_t i = 0; i < paths.size(); ++i) {
      ASSERT_EQ(lchown(paths[i].c_str(), kAttacker, kAttacker), 0) << paths[i];
      struct stat st;
      if (lstat(paths[i].c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::string relative = paths[i] == board.dir() ? "." : paths[i].substr(board.dir().size() + 1);
        for (const std::string& name : board.List(relative)) paths.push_back(paths[i] + "/" + name);
      }
    }
  }
  // What the attacker leaves: a link made by them.
  void PlantLink(const std::string& target, const std::string& relative) {
    ASSERT_EQ(symlink(target.c_str(), board.Path(relative).c_str()), 0);
    ASSERT_EQ(lchown(board.Path(relative).c_str(), kAttacker, kAttacker), 0);
  }
  // Nothing of root's was read into the board, shown, or changed.
  void ExpectSecretsKept(const RunResult& run) {
    EXPECT_EQ(run.output.find("hunter2"), std::string::npos) << run.output;
    EXPECT_EQ(run.error.find("hunter2"), std::string::npos) << run.error;
    EXPECT_EQ(run.output.find("root's own note"), std::string::npos) << run.output;
    EXPECT_EQ(secret.Read("db.password"), kSecret);
    EXPECT_EQ(secret.Read("note.txt"), "NOTE.TXT     [00] root's own note\r\n");
    EXPECT_EQ(secret.List(), (std::vector<std::string>{"db.password", "note.txt"}));
  }
  // Every file in the board is the attacker's: none the run made is root's.
  void ExpectNothingOfRootsInTheBoard() {
    std::vector<std::string> paths = {board.dir()};
    for (size_t i = 0; i < paths.size(); ++i) {
      struct stat st;
      ASSERT_EQ(lstat(paths[i].c_str(), &st), 0) << paths[i];
      EXPECT_EQ(st.st_uid, kAttacker) << paths[i];
      if (S_ISDIR(st.st_mode)) {
        std::string relative = paths[i] == board.dir() ? "." : paths[i].substr(board.dir().size() + 1);
        for (const std::string& name : board.List(relative)) paths.push_back(paths[i] + "/" + name);
      }
    }
  }
  RunResult RunAttacked(const std::string& plan) {
    return board.RunProgram({ZANDREL_FAULTY_BINARY},
                            {{"ZANDREL_FAULT", plan}, {"ZANDREL_ATTACKER", std::to_string(kAttacker)}});
  }

  TempBoard board;
  TempBoard secret;
};

// The board's user makes an area's files.bbs a link to a file only root may
// read, and logs a send of what it holds: root's run becomes the board's
// user, who may not read it, and passes the area over.
TEST_F(RootSafetyTest, ALinkToARootOnlyFileIsNotFollowed) {
  board.MakeDir("AREA");
  board.Write("log.txt", "12/16/26 10:00 Sent DB.PASSWORD\r\n");
  GiveBoardAway();
  PlantLink(secret.Path("db.password"), "AREA/files.bbs");
  RunResult run = board.Run();
  EXPECT_EQ(run.status, 0) << run.output << run.error;
  EXPECT_NE(run.error.find("running as nobody"), std::string::npos) << run.error;
  ExpectSecretsKept(run);
  ExpectNothingOfRootsInTheBoard();
}

// Once the run holds the user's plain files.bbs, the user renames a link to
// root's note over it: the run writes only the list it found, and never
// copies root's note into the board.
TEST_F(RootSafetyTest, ALinkSwappedInAfterTheLockIsNotCopied) {
  for (const char* line : {"NOTE.TXT     [03] the user's note\r\n", "NOTE.TXT     the user's note\r\n"}) {
    SCOPED_TRACE(line);
    board.Write("AREA/files.bbs", line);
    board.Write("log.txt", "12/16/26 10:00 Sent NOTE.TXT\r\n");
    GiveBoardAway();
    unlink(board.Path("AREA/swap.lnk").c_str());
    PlantLink(secret.Path("note.txt"), "AREA/swap.lnk");
    RunResult run =
        RunAttacked("create:zdlast.pos.:1:rename=" + board.Path("AREA/swap.lnk") + "," + board.Path("AREA/files.bbs"));
    ExpectSecretsKept(run);
    ExpectNothingOfRootsInTheBoard();
    unlink(board.Path("AREA/files.bbs").c_str());
    unlink(board.Path("zdlast.pos").c_str());
  }
}

// Once the run holds a list it must copy, the user swaps the area's
// directory for a link to a directory of root's, and back once the copy is
// made: nothing is made in root's directory.
TEST_F(RootSafetyTest, ADirectorySwappedForALinkGetsNoFile) {
  board.Write("AREA/files.bbs", "NOTE.TXT     the user's note\r\n");
  board.Write("log.txt", "12/16/26 10:00 Sent NOTE.TXT\r\n");
  GiveBoardAway();
  RunResult run =
      RunAttacked("lstat:files.bak:1:dirlink=" + secret.dir() + ";identify:files.bbs:3:exchange=" + board.Path("AREA") +
                  "," + board.Path("AREA.planted"));
  ExpectSecretsKept(run);
  struct stat st;
  ASSERT_EQ(stat(secret.dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}

}  // namespace
