// A text file read by lines: a line ends at CR LF, at CR, or at LF alone, so
// that files made under DOS and on the host read alike, and Ctrl-Z ends the
// file. Reading is buffered, so memory does not grow with the file or its
// lines.
#ifndef ZANDREL_PLATFORM_TEXT_READER_H_
#define ZANDREL_PLATFORM_TEXT_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/fnv1a.h"
#include "base/short_text.h"
#include "base/status.h"
#include "platform/file_system.h"

class TextWriter;

// How a line read ended.
enum class LineEnd : uint8_t {
  kNone,  // at the end of the file, or a Ctrl-Z
  kCR,
  kCRLF,
  kLF,
};

// The first CR or LF among the `n` bytes at `p`, or null. Every line of a log
// passes here: both bytes are looked for at once, 16 at a time where the
// processor can.
inline const char* FindLineEnd(const char* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (hits) return p + i + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == '\r' || p[i] == '\n') return p + i;
  }
  return nullptr;
}

class TextReader {
 public:
  TextReader();
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // An empty path reads standard input.
  Status Open(FileSystem& files, PathArg path);
  // Reads `file` from its start; the file stays the caller's, and open.
  Status OpenOn(ReadableFile& file);
  // Goes on reading from `offset` bytes into the file.
  Status SeekTo(uint64_t offset);
  // A Ctrl-Z ends the file only as its last byte; anywhere else it is an
  // ordinary byte of its line. For the log, where a caller's typed text can
  // put one, and every send after it must still be read. Kept across Open
  // and SeekTo.
  void EndAtCtrlZOnlyLast() { ctrl_z_ends_ = false; }
  // Where the next line starts, in bytes from the start of the file.
  uint64_t Offset() const { return base_ + pos_; }
  // How the last line read ended; kNone when at the end of the file (or a
  // Ctrl-Z) rather than at a line end: a writer may not have finished it.
  LineEnd LastLineEnd() const { return last_end_; }
  bool LastLineUnended() const { return last_end_ == LineEnd::kNone; }
  // From now on, a digest of every byte read from the file, so that a caller
  // can tell later whether those bytes still stand as they were read.
  void KeepDigest() { digest_ = kFnv1aStart; }
  // The Fnv1a of the bytes read since KeepDigest.
  uint64_t Digest() const { return digest_; }
  // How many bytes were read from the file, a Ctrl-Z and what followed it in
  // the same read included.
  uint64_t BytesRead() const { return base_ + filled_; }

  // The file being read; null when none is open.
  ReadableFile* file() const { return file_; }
  // True when the next read would wait on a pipe for a writer.
  bool WouldWait() const { return pos_ == end_ && !saw_eof_ && file_ && file_->WouldWait(); }
  // True when the next character is Ctrl-Z or there is none.
  Status AtEnd(bool& at_end) {
    if (pos_ < end_) {
      at_end = false;
      return Status();
    }
    return AtEndAfterRefill(at_end);
  }
  // Reads up to 255 characters of the next line into `line`, skipping the rest
  // of the line and its line end.
  Status ReadLine(ShortText& line) {
    if (TakeWholeLine(line)) return Status();
    return ReadLineAcrossRefills(line);
  }
  // As ReadLine, but the line is handed over as a view that stays valid only
  // until the next call: a line lying whole in the buffer is not copied.
  Status ReadLineView(std::string_view& line) {
    if (ViewWholeLine(line)) return Status();
    Status s = ReadLine(spare_line_);
    line = spare_line_.View();
    return s;
  }
  // As ReadLine, but stops after the 255 characters: the rest of the line stays
  // to be read by SkipRestOfLine or CopyRestOfLine. `more` is true when the line
  // has characters past the 255.
  Status ReadLineHead(ShortText& line, bool& more) {
    more = false;
    if (TakeWholeLine(line)) return Status();
    return ReadLineHeadAcrossRefills(line, more);
  }
  Status SkipRestOfLine();
  // Appends up to `max` characters of the rest of the current line to `out`,
  // leaving what follows them unread.
  Status ReadSomeOfRest(std::string& out, size_t max);
  // Copies the rest of the current line, however long, to `out` (without its
  // line end) and consumes the line end.
  Status CopyRestOfLine(TextWriter& out);
  Status Close();

  // Called before a read that would wait on a pipe, so a display can catch up
  // with what was read so far.
  void SetBeforeWait(std::function<void()> before_wait) { before_wait_ = std::move(before_wait); }

 private:
  // Nearly every line, with its CR and the byte after it, lies whole in the
  // buffer: it is taken in one go, here, for every line of a long log or list.
  // The rest go the careful way.
  bool ViewWholeLine(std::string_view& line) {
    size_t span = end_ - pos_;
    if (span > ShortText::kMax) span = ShortText::kMax;
    const char* start = buffer_.get() + pos_;
    const char* stop = FindLineEnd(start, span);
    // A CR that ends the buffer may have its LF in the next fill.
    if (!stop || stop + 1 >= buffer_.get() + end_) return false;
    line = std::string_view(start, static_cast<size_t>(stop - start));
    if (*stop == '\n') {
      last_end_ = LineEnd::kLF;
      pos_ += line.size() + 1;
    } else if (stop[1] == '\n') {
      last_end_ = LineEnd::kCRLF;
      pos_ += line.size() + 2;
    } else {
      last_end_ = LineEnd::kCR;
      pos_ += line.size() + 1;
    }
    return true;
  }
  bool TakeWholeLine(ShortText& line) {
    std::string_view view;
    if (!ViewWholeLine(view)) return false;
    memcpy(line.chars, view.data(), view.size());
    line.length = static_cast<uint8_t>(view.size());
    return true;
  }
  Status ReadLineAcrossRefills(ShortText& line);
  Status Fill();
  Status AtEndAfterRefill(bool& at_end);
  Status ReadLineHeadAcrossRefills(ShortText& line, bool& more);
  Status ConsumeLineEnd();
  // Passes over the rest of the current line, copying it to `out` if given.
  Status PassRestOfLine(TextWriter* out);

  void Reset(uint64_t offset);

  std::unique_ptr<ReadableFile> owned_;
  ReadableFile* file_ = nullptr;
  std::function<void()> before_wait_;
  std::unique_ptr<char[]> buffer_;
  ShortText spare_line_;  // ReadLineView's copy of a line that is not whole in the buffer
  bool saw_eof_ = false;
  bool ctrl_z_ends_ = true;
  // A Ctrl-Z that ended the last read, kept out of the buffer until the next
  // read tells whether the file ends with it (!ctrl_z_ends_ only).
  bool held_ctrl_z_ = false;
  LineEnd last_end_ = LineEnd::kNone;
  uint64_t digest_ = 0;  // 0: none kept
  uint64_t base_ = 0;    // the file offset of buffer_[0]
  size_t filled_ = 0;    // bytes read into the buffer, a Ctrl-Z and what follows it too
  size_t pos_ = 0;
  size_t end_ = 0;
};

#endif  // ZANDREL_PLATFORM_TEXT_READER_H_
