/*
 * Checks that different spellings of a directory meet in one key, and that a directory leads to
 * the right entry of the area list. The first test compares keys alone, in pairs that must match
 * or differ. The others run Load on a list that is there or missing, then ask Find, which knows no
 * area before Load.
 */
#include "filelist/area_directories.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/temp_board.h"

namespace {

TEST(DirectoryKeyTest, EverySpellingOfADirectoryGivesOneKey) {
  DriveMap drives;
  drives.root['C' - 'A'] = "/home/sysop/dos";
  // This root ends in a separator and the key adds another: "F:\GAMES\" becomes "/srv/ftp/" + "\"
  // + "\GAMES\", which must collapse to "\SRV\FTP\GAMES".
  drives.root['F' - 'A'] = "/srv/ftp/";
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {"C:\\BBS\\FILES\\GAMES\\", "c:/bbs/files/games", true},
      {"C:\\BBS\\FILES\\GAMES\\", "/home/sysop/dos/BBS/files/games/", true},
      {"C:\\BBS\\FILES\\GAMES", "/HOME/SYSOP/DOS//BBS/FILES/GAMES", true},
      {"F:\\GAMES\\", "/srv/ftp/games", true},
      {"F:GAMES", "/srv/ftp/games", true},
      {"C:\\BBS\\FILES\\GAMES\\", "C:\\BBS\\FILES\\GAME\\", false},
      {"C:\\BBS\\FILES\\GAMES\\", "C:\\BBS\\FILES\\", false},
      // A drive no variable maps is its own.
      {"D:\\FILES\\", "d:/files/", true},
      {"D:\\FILES\\", "/FILES/", false},
      {"C:\\", "/home/sysop/dos", true},
      {"D:\\", "D:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " and " + c.b);
    EXPECT_EQ(DirectoryKey(drives, c.a) == DirectoryKey(drives, c.b), c.same)
        << DirectoryKey(drives, c.a) << " / " << DirectoryKey(drives, c.b);
  }
}

TEST(AreaDirectoriesTest, FindsTheFirstEntryOfTheDirectoryWithItsRank) {
  TempBoard board;
  // Each line takes a rank, even one that yields no area: the blank line is 1, the repeat of GAMES
  // 3, and the 300 X's, cut at 255 with no blank, 5, so LAST is 6. The repeat must not displace
  // rank 0.
  board.Write("areas.lst",
              "C:\\BBS\\GAMES Games\r\n"
              "\r\n"
              "C:\\BBS\\UTILS\\ Utilities\r\n"
              "c:/bbs/games The same again\r\n"
              "/srv/ftp/pub\r\n" +
                  std::string(300, 'X') + "\r\n" + "C:\\BBS\\LAST\r\n");
  DriveMap drives;
  drives.root['C' - 'A'] = "/home/sysop/dos";
  std::unique_ptr<FileSystem> files = NewHostFileSystem(DriveMap());
  SettingsRecord settings;
  settings.AreaListPath = ShortText(board.Path("areas.lst"));
  AreaDirectories areas(drives);
  areas.Load(settings, *files);
  struct Case {
    std::string directory;
    std::string area;  // empty: none
    uint32_t rank;
  } cases[] = {
      {"C:\\BBS\\GAMES\\", "C:\\BBS\\GAMES\\", 0},
      {"/home/sysop/dos/bbs/games/", "C:\\BBS\\GAMES\\", 0},
      {"C:\\BBS\\UTILS\\", "C:\\BBS\\UTILS\\", 2},
      {"/srv/ftp/pub/", "/srv/ftp/pub\\", 4},
      {"C:\\BBS\\LAST\\", "C:\\BBS\\LAST\\", 6},
      {"C:\\BBS\\", "", 0},
      {"", "", 0},
  };
  for (int pass = 0; pass < 2; ++pass) {  // the second answered from memory
    for (const Case& c : cases) {
      SCOPED_TRACE(c.directory);
      // A miss is remembered as null, so the second pass must tell a remembered miss from a
      // question never asked.
      const AreaEntry* entry = areas.Find(c.directory);
      if (c.area.empty()) {
        EXPECT_EQ(entry, nullptr);
        continue;
      }
      // Ends the test on null, as the checks below dereference the entry.
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->area, c.area);
      EXPECT_EQ(entry->rank, c.rank);
    }
  }
}

TEST(AreaDirectoriesTest, AnAreaListNotThereNamesNoArea) {
  TempBoard board;
  std::unique_ptr<FileSystem> files = NewHostFileSystem(DriveMap());
  SettingsRecord settings;
  settings.AreaListPath = ShortText(board.Path("missing.lst"));
  AreaDirectories areas{DriveMap()};
  areas.Load(settings, *files);
  // The failed open leaves no areas, and Find then returns null before it makes a key.
  EXPECT_EQ(areas.Find("C:\\BBS\\GAMES\\"), nullptr);
}

}  // namespace
