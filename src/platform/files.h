// DOS file services on the host. Paths come in DOS form ("C:\BBS\FILES.BBS",
// "..\LOG.TXT", "files.bbs"): backslashes are separators, a leading drive letter
// is mapped through ZANDREL_DRIVE_<X>, and every component is matched without
// regard to case when the exact name does not exist.
//
// Every operation returns a DOS error number, 0 for success, never errno:
//   2 file not found, 3 path not found, 4 too many open files, 5 access denied,
//   100 a record file ended before a whole record, 101 a write stopped short.
#ifndef ZANDREL_PLATFORM_FILES_H_
#define ZANDREL_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct ShortText;

namespace dos {

enum : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kReadPastEnd = 100,
  kDiskWriteError = 101,
};

// A text file read by lines: a line ends at CR (an LF right after it belongs to
// the line end; a lone LF is an ordinary character) and Ctrl-Z ends the file.
// Reading is buffered, so memory does not grow with the file.
class TextReader {
 public:
  TextReader();
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // An empty path reads standard input.
  int Open(const ShortText& path);
  // True when the next character is Ctrl-Z or there is none.
  int AtEnd(bool& at_end) {
    if (pos_ < end_) {
      at_end = false;
      return 0;
    }
    return AtEndAfterRefill(at_end);
  }
  // Reads up to 255 characters of the next line into `line`, skipping the rest
  // of the line and its line end.
  int ReadLine(ShortText& line);
  // As ReadLine, but the line is handed over as a view that stays valid only
  // until the next call: a line lying whole in the buffer is not copied.
  int ReadLineView(std::string_view& line);
  // As ReadLine, but stops after the 255 characters: the rest of the line stays
  // to be read by SkipRestOfLine or CopyRestOfLine. `more` is true when the line
  // has characters past the 255.
  int ReadLineHead(ShortText& line, bool& more);
  int SkipRestOfLine();
  // Copies the rest of the current line, however long, to `out` (without its
  // line end) and consumes the line end.
  int CopyRestOfLine(class TextWriter& out);
  int Close();

  // Called before a read that may block (a pipe), so a display can catch up.
  using WaitHook = void (*)();
  static void SetWaitHook(WaitHook hook);

 private:
  int Fill();
  int AtEndAfterRefill(bool& at_end);
  int ReadLineHeadAcrossRefills(ShortText& line, bool& more);
  int ConsumeLineEnd();
  // Passes over the rest of the current line, copying it to `out` if given.
  int PassRestOfLine(TextWriter* out);
  std::string host_;  // the host path, for the fault seam; empty for standard input
  int fd_ = -1;
  ShortText* spare_line_ = nullptr;  // ReadLineView's copy of a line that is not whole in the buffer
  bool owns_fd_ = false;
  bool may_wait_ = false;
  bool saw_eof_ = false;
  char* buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

// A text file created for writing (an existing one is emptied). Buffered.
class TextWriter {
 public:
  TextWriter();
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Refuses (5) to write through a symbolic link planted under the name.
  int Create(const ShortText& path);
  int Write(std::string_view bytes);
  int WriteLineEnd();  // CR LF
  // Writes out the buffer and makes the file durable on disk.
  int Sync();
  int Close();

 private:
  int FlushBuffer();
  std::string host_;
  int fd_ = -1;
  char* buffer_;
  size_t used_ = 0;
};

// Files of 6-byte records: the last-run stamp.
constexpr size_t kRecordSize = 6;
// Opens for read and write access (5 for a read-only file) and reads the first
// record; 100 when the file is shorter than one record.
int ReadFirstRecord(const ShortText& path, uint8_t (&record)[kRecordSize]);
// Replaces the file with one holding just `record`: written beside it under a
// temporary name, flushed to disk and renamed over it, so a failure at any point
// leaves the previous contents whole.
int ReplaceWithRecord(const ShortText& path, const uint8_t (&record)[kRecordSize]);

// What tells one state of a file from a later one: which file it is, its size
// and when it was last written. Equal identities mean nothing was written to
// the file, or put in its place, in between (to the clock's resolution).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_seconds = 0;
  int64_t modified_nanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of the file `path` leads to (through a symbolic link too).
int IdentifyFile(const ShortText& path, FileIdentity& identity);

// The file a list is kept in: when `path` names a symbolic link, the file it
// leads to (through every link on the way), as a full path in DOS form;
// otherwise `path` itself, unchanged. Sysops share one list between areas this way, and a rewrite must
// replace the shared file beside itself and leave the links as they are.
int LinkTarget(const ShortText& path, ShortText& target);

// Renames `from` over `to` in one step, keeping `to`'s on-disk name. Fails with
// 5, changing nothing, when `to` is read-only (DOS would refuse to erase it).
int ReplaceFile(const ShortText& from, const ShortText& to);

// The attribute query: true only for an existing plain file (a link to one
// counts); false for directories, missing paths and unmapped drives.
bool IsPlainFile(const ShortText& path);

}  // namespace dos

#endif  // ZANDREL_PLATFORM_FILES_H_
