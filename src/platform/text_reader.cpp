/*
 * Reads a file through one buffer and cuts it into lines, taking the cases the inline calls in the
 * header pass on: lines that cross a refill, run past 255 characters or stop at the end of the
 * file. The unread bytes lie between pos_ and end_; when the two meet, the loops call Fill, and if
 * they are still equal afterwards the file has ended. ConsumeLineEnd takes a line end and records
 * its kind. Open or OpenOn has to succeed before anything is read.
 */
#include "platform/text_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/text_writer.h"

namespace {

constexpr size_t kReadBufferSize = 256 * 1024;
constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kCtrlZ = 26;

}  // namespace

TextReader::TextReader() = default;

TextReader::~TextReader() {
  if (owned_) owned_->Close().IgnoreError();  // only read
}

void TextReader::Reset(uint64_t offset) {
  // Drops any digest, so KeepDigest has to be called again after Open, OpenOn or SeekTo.
  digest_ = 0;
  base_ = offset;
  filled_ = pos_ = end_ = 0;
  saw_eof_ = false;
  held_ctrl_z_ = false;
  last_end_ = LineEnd::kNone;
  if (!buffer_) buffer_.reset(new char[kReadBufferSize]);  // not cleared: only what is read is looked at
}

Status TextReader::Open(FileSystem& files, PathArg path) {
  Close().IgnoreError();  // only read
  Reset(0);
  Status s = files.OpenForReading(path, &owned_);
  file_ = owned_.get();
  return s;
}

Status TextReader::OpenOn(ReadableFile& file) {
  Close().IgnoreError();  // only read
  // owned_ stays null, which is how Close knows to leave this file open.
  file_ = &file;
  return SeekTo(0);
}

Status TextReader::SeekTo(uint64_t offset) {
  Reset(offset);
  return file_->Seek(offset);
}

// Discards what the buffer holds, so call it only when pos_ has reached end_.
Status TextReader::Fill() {
  // A read that gives only a held Ctrl-Z's company, or nothing yet, is read
  // on from: an empty buffer means the end of the file.
  do {
    // Steps by filled_, not end_: with 100 bytes read and a Ctrl-Z at index 40, end_ is 40 but
    // BytesRead remains 100.
    base_ += filled_;
    filled_ = pos_ = end_ = 0;
    // The end is remembered until Reset; a file that has grown since is read on only after SeekTo.
    if (saw_eof_) return Status();
    if (before_wait_ && file_->WouldWait()) before_wait_();
    char* buffer = buffer_.get();
    size_t held = held_ctrl_z_ ? 1 : 0;
    if (held) buffer[0] = kCtrlZ;
    size_t got = 0;
    if (Status s = file_->Read(buffer + held, kReadBufferSize - held, &got); !s.ok()) return s;
    // A failed read returns above, with the Ctrl-Z still held.
    held_ctrl_z_ = false;
    if (got == 0) {
      // A Ctrl-Z held back was the file's last byte: it ends the file.
      saw_eof_ = true;
      return Status();
    }
    // Covers only the new bytes: a held Ctrl-Z was counted with the read that brought it.
    if (digest_) digest_ = Fnv1a(std::string_view(buffer + held, got), digest_);
    filled_ = end_ = got + held;
    if (!ctrl_z_ends_) {
      if (buffer[end_ - 1] == kCtrlZ) {
        held_ctrl_z_ = true;
        // Takes the held byte out of the count so offsets stay right: after 10 bytes ending in
        // Ctrl-Z, the next base_ is 9, where that byte becomes buffer[0].
        --filled_;
        --end_;
      }
    } else if (const char* z = static_cast<const char*>(memchr(buffer, kCtrlZ, end_))) {
      // Nothing after a Ctrl-Z is read: cut the buffer there once, so the
      // per-line scans only look for line ends.
      end_ = static_cast<size_t>(z - buffer);
      saw_eof_ = true;
    }
  } while (end_ == 0 && !saw_eof_);
  return Status();
}

Status TextReader::AtEndAfterRefill(bool& at_end) {
  if (Status s = Fill(); !s.ok()) return s;
  at_end = pos_ == end_;
  return Status();
}

// pos_ must be at a CR or LF.
Status TextReader::ConsumeLineEnd() {
  if (buffer_[pos_++] == kLF) {
    last_end_ = LineEnd::kLF;
    return Status();
  }
  // A CR: an LF right after it belongs to the same line end.
  last_end_ = LineEnd::kCR;
  // The LF may be the first byte of the next read. If the file ends instead, the line end stays
  // kCR.
  if (pos_ == end_) {
    if (Status s = Fill(); !s.ok()) return s;
  }
  if (pos_ < end_ && buffer_[pos_] == kLF) {
    ++pos_;
    last_end_ = LineEnd::kCRLF;
  }
  return Status();
}

// The inline attempt consumes nothing when it fails, so pos_ is still at the start of the line.
Status TextReader::ReadLineHeadAcrossRefills(ShortText& line, bool& more) {
  line.length = 0;
  more = false;
  last_end_ = LineEnd::kNone;
  for (;;) {
    if (pos_ == end_) {
      if (Status s = Fill(); !s.ok()) return s;
      if (pos_ == end_) return Status();
    }
    // Never zero, as a full line returns below. With 200 characters taken before a refill, 55
    // remain.
    size_t room = ShortText::kMax - line.length;
    size_t span = end_ - pos_;
    if (span > room) span = room;
    const char* start = buffer_.get() + pos_;
    const char* stop = FindLineEnd(start, span);
    size_t take = stop ? static_cast<size_t>(stop - start) : span;
    memcpy(line.chars + line.length, start, take);
    line.length = static_cast<uint8_t>(line.length + take);
    pos_ += take;
    if (stop) return ConsumeLineEnd();
    // Only the next byte tells whether a full line is complete: 255 characters and an LF are a
    // whole line, while a 256th character sets `more`.
    if (line.length == ShortText::kMax) {
      if (pos_ == end_) {
        if (Status s = Fill(); !s.ok()) return s;
      }
      if (pos_ == end_) return Status();
      if (buffer_[pos_] == kCR || buffer_[pos_] == kLF) return ConsumeLineEnd();
      more = true;
      return Status();
    }
  }
}

Status TextReader::ReadLineAcrossRefills(ShortText& line) {
  bool more = false;
  if (Status s = ReadLineHeadAcrossRefills(line, more); !s.ok()) return s;
  return more ? SkipRestOfLine() : Status();
}

Status TextReader::ReadSomeOfRest(std::string& out, size_t max) {
  // The limit counts from what `out` already holds, since text is appended.
  size_t wanted = out.size() + max;
  while (out.size() < wanted) {
    if (pos_ == end_) {
      if (Status s = Fill(); !s.ok()) return s;
      if (pos_ == end_) return Status();
    }
    const char* start = buffer_.get() + pos_;
    size_t span = std::min(end_ - pos_, wanted - out.size());
    const char* stop = FindLineEnd(start, span);
    size_t upto = stop ? static_cast<size_t>(stop - start) : span;
    out.append(start, upto);
    pos_ += upto;
    // The line end stays unread, for SkipRestOfLine or CopyRestOfLine to consume.
    if (stop) break;
  }
  return Status();
}

Status TextReader::SkipRestOfLine() { return PassRestOfLine(nullptr); }

Status TextReader::CopyRestOfLine(TextWriter& out) { return PassRestOfLine(&out); }

Status TextReader::PassRestOfLine(TextWriter* out) {
  last_end_ = LineEnd::kNone;
  for (;;) {
    if (pos_ == end_) {
      if (Status s = Fill(); !s.ok()) return s;
      if (pos_ == end_) return Status();
    }
    const char* start = buffer_.get() + pos_;
    size_t span = end_ - pos_;
    const char* stop = FindLineEnd(start, span);
    size_t upto = stop ? static_cast<size_t>(stop - start) : span;
    if (out) {
      // On a failed write pos_ has not yet moved past this piece.
      if (Status s = out->Write(std::string_view(start, upto)); !s.ok()) return s;
    }
    pos_ += upto;
    if (stop) return ConsumeLineEnd();
  }
}

// Harmless to repeat. The buffer is kept for the next Open.
Status TextReader::Close() {
  file_ = nullptr;
  if (!owned_) return Status();
  Status s = owned_->Close();
  owned_.reset();
  return s;
}
