// A run the superuser starts (root's crontab) over a board whose files a
// user can write, with that user attacking it: the run may do no more than
// the board's own user could, follows no link or swapped directory into
// what that user may not reach, and shows nothing it should not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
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

// Links the board's owner made in the program's directory are followed as
// that owner's own run would: a settings file kept elsewhere.
TEST_F(RootSafetyTest, TheOwnersLinkedSettingsAreRead) {
  for (bool users_board : {false, true}) {
    SCOPED_TRACE(users_board ? "the user's board" : "root's board");
    std::filesystem::remove_all(board.Path("etc"));
    unlink(board.Path("ZANDREL.CFG").c_str());
    unlink(board.Path("zdlast.pos").c_str());
    board.WriteStamp(1, 1, 2026, 0, 0);
    board.Write("etc/zandrel.cfg", "LOGFILE log.txt\r\nFLSEARCH areas.lst\r\nCOUNTER [00]\r\nSENDID Sent\r\n");
    board.Write("AREA/files.bbs", "NOTE.TXT     [03] the board's note\r\n");
    board.Write("log.txt", "12/16/26 10:00 Sent NOTE.TXT\r\n");
    ASSERT_EQ(symlink(board.Path("etc/zandrel.cfg").c_str(), board.Path("ZANDREL.CFG").c_str()), 0);
    if (users_board) GiveBoardAway();
    RunResult run = board.Run();
    EXPECT_EQ(run.status, 0) << run.output << run.error;
    EXPECT_EQ(run.error.find("running as") != std::string::npos, users_board) << run.error;
    EXPECT_EQ(board.Read("AREA/files.bbs"), "NOTE.TXT     [04] the board's note\r\n");
  }
}

// The superuser's own board with an area its user may write (an upload
// directory): the run keeps its powers there, so it follows a link only where
// the protected-links rule would, and never writes through a hard link to a
// file of another owner.
class RootsOwnBoardTest : public RootSafetyTest {
 protected:
  void SetUp() override {
    RootSafetyTest::SetUp();
    if (IsSkipped()) return;
    // The board's user may enter the board, and write only the uploads.
    ASSERT_EQ(chmod(board.dir().c_str(), 0755), 0);
    board.MakeDir("UP/AREA");
    ASSERT_EQ(chown(board.Path("UP").c_str(), kAttacker, kAttacker), 0);
    ASSERT_EQ(chown(board.Path("UP/AREA").c_str(), kAttacker, kAttacker), 0);
    board.Write("areas.lst", "UP/AREA\r\n");
  }
};

TEST_F(RootsOwnBoardTest, OnlyLinksTheRuleAllowsAreFollowed) {
  struct Case {
    const char* what;
    // Makes UP/AREA/files.bbs; the list it leads to holds NOTE.TXT.
    std::function<void()> plant;
    bool followed;
  } cases[] = {
      {"the user's link to root's file", [this] { PlantLink(secret.Path("note.txt"), "UP/AREA/files.bbs"); }, false},
      {"the user's link to the user's own list",
       [this] {
         board.Write("UP/AREA/real.bbs", "NOTE.TXT     [03] the user's note\r\n");
         ASSERT_EQ(chown(board.Path("UP/AREA/real.bbs").c_str(), kAttacker, kAttacker), 0);
         PlantLink(board.Path("UP/AREA/real.bbs"), "UP/AREA/files.bbs");
       },
       true},
      {"root's link to root's list",
       [this] {
         board.Write("lists/area.bbs", "NOTE.TXT     [03] root's shared list\r\n");
         ASSERT_EQ(symlink(board.Path("lists/area.bbs").c_str(), board.Path("UP/AREA/files.bbs").c_str()), 0);
       },
       true},
      {"a hard link to root's file in the user's directory",
       [this] {
         // As a host without the protected-hardlinks rule lets the user make.
         ASSERT_EQ(link(secret.Path("note.txt").c_str(), board.Path("UP/AREA/files.bbs").c_str()), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(board.Path("UP/AREA/files.bbs").c_str());
    unlink(board.Path("zdlast.pos").c_str());
    board.WriteStamp(1, 1, 2026, 0, 0);
    board.Write("log.txt", "12/16/26 10:00 Sent NOTE.TXT\r\n");
    c.plant();
    std::string before = board.Read("UP/AREA/files.bbs");
    RunResult run = board.Run();
    ExpectSecretsKept(run);
    EXPECT_EQ(run.error.find("running as"), std::string::npos) << run.error;
    if (c.followed) {
      EXPECT_EQ(run.status, 0) << run.output << run.error;
      EXPECT_EQ(board.Read("UP/AREA/files.bbs"), before.replace(before.find("[03]"), 4, "[04]"));
    } else {
      EXPECT_NE(run.status, 0) << run.output << run.error;
      EXPECT_NE(run.error.find("the superuser's powers"), std::string::npos) << run.error;
    }
  }
}

// Links put in after the run found the list: the file it locks and the
// directory it holds stay the ones it found.
TEST_F(RootsOwnBoardTest, LinksSwappedInLaterAreNotFollowed) {
  const std::string kList = "NOTE.TXT     [03] the user's note\r\n";
  struct Case {
    const char* what;
    std::string plan;
    // Where the user's list is after the run, raised; empty when the run
    // must refuse to go on.
    std::string raised_at;
  } cases[] = {
      {"the list, before it is locked", "lock:files.bbs:1:link=" + secret.Path("note.txt"), ""},
      {"the area, before it is held", "hold:AREA:1:dirlink=" + secret.dir(), ""},
      {"the area, once it is held", "lock:files.bbs:1:dirlink=" + secret.dir(), "UP/AREA.planted/files.bbs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(board.Path("UP/AREA.planted"));
    std::filesystem::remove_all(board.Path("UP/AREA"));
    unlink(board.Path("zdlast.pos").c_str());
    board.Write("UP/AREA/files.bbs", kList);
    ASSERT_EQ(chown(board.Path("UP/AREA").c_str(), kAttacker, kAttacker), 0);
    ASSERT_EQ(chown(board.Path("UP/AREA/files.bbs").c_str(), kAttacker, kAttacker), 0);
    board.WriteStamp(1, 1, 2026, 0, 0);
    board.Write("log.txt", "12/16/26 10:00 Sent NOTE.TXT\r\n");
    RunResult run = RunAttacked(c.plan);
    ExpectSecretsKept(run);
    if (c.raised_at.empty()) {
      EXPECT_EQ(run.status, 5) << run.output << run.error;
      EXPECT_NE(run.error.find("symbolic link"), std::string::npos) << run.error;
    } else {
      EXPECT_EQ(run.status, 0) << run.output << run.error;
      EXPECT_EQ(board.Read(c.raised_at), "NOTE.TXT     [04] the user's note\r\n");
    }
  }
}

// The superuser's board kept in a directory its user may write: once the
// run has decided to keep its powers there, the user swaps in a board of
// their own, whose settings would read root's secret as the log and name
// what follows "=" as sent. The run reads the settings of the board it
// decided on, and counts there.
TEST_F(RootSafetyTest, ABoardSwappedAfterTheRunChoseItIsNotRead) {
  ASSERT_EQ(chmod(board.dir().c_str(), 0755), 0);
  board.Write("UP/BOARD/ZANDREL.CFG", "LOGFILE " + board.Path("log.txt") + "\r\nFLSEARCH " + board.Path("areas.lst") +
                                          "\r\nCOUNTER [00]\r\nSENDID Sent\r\n");
  board.Write("areas.lst", board.Path("AREA") + "\r\n");
  board.Write("AREA/files.bbs", "NOTE.TXT     [03] root's board's note\r\n");
  board.Write("log.txt", "12/16/26 10:00 Sent NOTE.TXT\r\n");
  board.Write("UP/BOARD/zdlast.run", board.Read("zdlast.run"));
  board.Write("UP/EVIL/ZANDREL.CFG", "LOGFILE " + secret.Path("db.password") + "\r\nSENDID =\r\nCOUNTER [00]\r\n");
  for (const char* path : {"UP", "UP/EVIL", "UP/EVIL/ZANDREL.CFG"}) {
    ASSERT_EQ(chown(board.Path(path).c_str(), kAttacker, kAttacker), 0);
  }
  RunResult run = board.RunProgram(
      {ZANDREL_FAULTY_BINARY},
      {{"ZANDREL_HOME", board.Path("UP/BOARD")},
       {"ZANDREL_FAULT", "open:ZANDREL.CFG:1:exchange=" + board.Path("UP/BOARD") + "," + board.Path("UP/EVIL")},
       {"ZANDREL_ATTACKER", std::to_string(kAttacker)}});
  ExpectSecretsKept(run);
  EXPECT_EQ(run.status, 0) << run.output << run.error;
  EXPECT_EQ(board.Read("AREA/files.bbs"), "NOTE.TXT     [04] root's board's note\r\n");
  // The user did swap the boards: root's stamp is stored in root's board,
  // under its new name, and nothing of root's is put in the user's.
  EXPECT_NE(board.Read("UP/EVIL/zdlast.run"), board.Read("zdlast.run"));
  EXPECT_EQ(board.List("UP/BOARD"), std::vector<std::string>{"ZANDREL.CFG"});
}

// The operations of a run, as zandrel_faulty lists them.
size_t CountOperations(const RunResult& run) {
  size_t count = 0;
  for (size_t at = run.error.find("trace: "); at != std::string::npos; at = run.error.find("trace: ", at + 1)) ++count;
  return count;
}

// At every operation of a run in turn, the user puts a link to root's file in
// the place of the file it names, or a link to root's directory in the place
// of its directory: whatever the moment, nothing of root's is read, shown,
// made, changed or removed. On a board the user owns, and on root's own board
// with an area the user may write.
TEST_F(RootSafetyTest, AtEveryOperationALinkPutInTakesNothingOfRoots) {
  struct Board {
    const char* what;
    std::function<void()> make;
  } boards[] = {
      {"the user's board",
       [this] {
         board.Write("areas.lst", "AREA\r\n");
         board.Write("AREA/files.bbs", "NOTE.TXT     [03] the user's note\r\nDB.PASSWORD  the user's list\r\n");
         GiveBoardAway();
       }},
      {"root's board with the user's uploads",
       [this] {
         ASSERT_EQ(chmod(board.dir().c_str(), 0755), 0);
         board.Write("areas.lst", "UP/AREA\r\n");
         board.Write("UP/AREA/files.bbs", "NOTE.TXT     [03] the user's note\r\nDB.PASSWORD  the user's list\r\n");
         for (const char* path : {"UP", "UP/AREA", "UP/AREA/files.bbs"}) {
           ASSERT_EQ(chown(board.Path(path).c_str(), kAttacker, kAttacker), 0);
         }
       }},
  };
  const std::string actions[] = {"link=" + secret.Path("note.txt"), "dirlink=" + secret.dir()};
  for (const Board& b : boards) {
    SCOPED_TRACE(b.what);
    auto fresh = [&] {
      // Whatever the last run and its attacker left goes, links unfollowed;
      // the board itself first, if the attacker swapped it for a link.
      if (std::filesystem::is_symlink(board.dir())) {
        ASSERT_EQ(unlink(board.dir().c_str()), 0);
        ASSERT_EQ(rename((board.dir() + ".planted").c_str(), board.dir().c_str()), 0);
      }
      ASSERT_EQ(lchown(board.dir().c_str(), 0, 0), 0);
      for (const auto& entry : std::filesystem::directory_iterator(board.dir())) {
        std::filesystem::remove_all(entry.path());
      }
      board.WriteSettings();
      board.WriteStamp(1, 1, 2026, 0, 0);
      board.Write("log.txt", "12/16/26 10:00 Sent NOTE.TXT\r\n12/16/26 10:01 Sent DB.PASSWORD\r\n");
      b.make();
    };
    fresh();
    RunResult clean = board.RunProgram({ZANDREL_FAULTY_BINARY}, {{"ZANDREL_TRACE", "1"}});
    ASSERT_EQ(clean.status, 0) << clean.output << clean.error;
    size_t operations = CountOperations(clean);
    ASSERT_GT(operations, 10u) << clean.error;
    for (const std::string& action : actions) {
      for (size_t nth = 1; nth <= operations; ++nth) {
        SCOPED_TRACE(std::to_string(nth) + ":" + action);
        fresh();
        RunResult run = RunAttacked(std::to_string(nth) + ":" + action);
        ExpectSecretsKept(run);
        struct stat st;
        ASSERT_EQ(lstat(secret.dir().c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
