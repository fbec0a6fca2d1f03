// A text file created for writing (an existing one is emptied), buffered.
#ifndef ZANDREL_PLATFORM_TEXT_WRITER_H_
#define ZANDREL_PLATFORM_TEXT_WRITER_H_

#include <cstddef>
#include <memory>
#include <string_view>

#include "base/short_text.h"
#include "base/status.h"
#include "platform/file_system.h"

class TextWriter {
 public:
  TextWriter();
  // Writes through `file`, made elsewhere.
  explicit TextWriter(std::unique_ptr<WritableFile> file);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Refuses (5) to write through a symbolic link planted under the name.
  Status Create(FileSystem& files, PathArg path);
  // Makes `path` new, to replace `original`, as FileSystem::CreateReplacement.
  Status Create(FileSystem& files, PathArg path, PathArg original, bool& owner_kept);

  Status Write(std::string_view bytes);
  Status WriteLineEnd();  // CR LF
  // Writes out the buffer and makes the file durable on disk.
  Status Sync();
  Status Close();

 private:
  Status FlushBuffer();

  std::unique_ptr<WritableFile> file_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

#endif  // ZANDREL_PLATFORM_TEXT_WRITER_H_
