#include "platform/text_writer.h"

#include <cstring>

namespace {

constexpr size_t kWriteBufferSize = 64 * 1024;

}  // namespace

TextWriter::TextWriter() = default;

TextWriter::~TextWriter() {
  // A writer still open here was given up after a failure, which is
  // reported: what it holds is not wanted.
  if (file_) file_->Close().IgnoreError();
}

Status TextWriter::Create(FileSystem& files, PathArg path) {
  // What the writer held before must reach its file, or be said to fail.
  if (Status s = Close(); !s.ok()) return s;
  used_ = 0;
  if (!buffer_) buffer_.reset(new char[kWriteBufferSize]);  // not cleared: only what is written is looked at
  return files.CreateForWriting(path, &file_);
}

Status TextWriter::Create(FileSystem& files, PathArg path, PathArg original, bool& owner_kept) {
  if (Status s = Close(); !s.ok()) return s;
  used_ = 0;
  if (!buffer_) buffer_.reset(new char[kWriteBufferSize]);  // not cleared: only what is written is looked at
  return files.CreateReplacement(path, original, &file_, &owner_kept);
}

TextWriter::TextWriter(std::unique_ptr<WritableFile> file)
    : file_(std::move(file)), buffer_(new char[kWriteBufferSize]) {}

Status TextWriter::FlushBuffer() {
  if (used_ == 0) return Status();
  size_t n = used_;
  used_ = 0;
  return file_->Append(std::string_view(buffer_.get(), n));
}

Status TextWriter::Write(std::string_view bytes) {
  if (used_ + bytes.size() > kWriteBufferSize) {
    if (Status s = FlushBuffer(); !s.ok()) return s;
    if (bytes.size() > kWriteBufferSize) return file_->Append(bytes);
  }
  memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  return Status();
}

Status TextWriter::WriteLineEnd() { return Write("\r\n"); }

Status TextWriter::Sync() {
  if (Status s = FlushBuffer(); !s.ok()) return s;
  return file_->Sync();
}

Status TextWriter::Close() {
  if (!file_) return Status();
  Status flushed = FlushBuffer();
  Status closed = file_->Close();
  file_.reset();
  return flushed.ok() ? closed : flushed;
}
