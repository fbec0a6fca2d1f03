// The outcome of an operation that can fail. Failures are passed up as values
// to the top of the run, which alone reports them and picks the exit status:
// nothing below it ends the process.
//
// A failed file operation carries the DOS error number the report shows (2 file
// not found, 3 path not found, 4 too many open files, 5 access denied, 100 a
// record file ended early, 101 a write stopped short), the place in the program
// where it was met, and, for a person reading about it, the file's path as the
// program was given it and as found on the host, what was being done and the
// operating system's own reason. An operator's break is a status too.
#ifndef ZANDREL_BASE_STATUS_H_
#define ZANDREL_BASE_STATUS_H_

#include <cstdint>
#include <string>
#include <string_view>

// DOS error numbers, as the operating system and the file layer give them.
enum : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kReadPastEnd = 100,
  kDiskWriteError = 101,
};

// The exit status of a run ended by Ctrl-C or a termination signal.
inline constexpr int kBreakStatus = 255;
// The exit status of a run refused before it read the log, as its settings
// cannot count (sysexits' EX_CONFIG).
inline constexpr int kConfigStatus = 78;

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  ~Status() { delete rep_; }
  Status(const Status& other) : rep_(other.rep_ ? new Rep(*other.rep_) : nullptr) {}
  Status(Status&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
  Status& operator=(const Status& other);
  Status& operator=(Status&& other) noexcept;

  // A failed file operation. `operation` says what was being done ("open",
  // "read", ...), `path` is the path as the program was given it, `host_path`
  // where that led on this machine, `reason` the system's words for the error.
  static Status IoError(int code, std::string_view operation, std::string_view path, std::string_view host_path,
                        std::string_view reason);
  // Ctrl-C or a termination signal.
  static Status Break();
  // The run cannot count with these settings; `reason` says why, in words
  // for the sysop.
  static Status ConfigError(std::string_view reason);

  bool ok() const { return rep_ == nullptr; }
  bool IsBreak() const { return code() == kBreakStatus; }
  bool IsConfigError() const { return code() == kConfigStatus; }

  // The DOS error number, or kBreakStatus for a break; 0 when ok.
  int code() const { return rep_ ? rep_->code : 0; }
  // FailPlace of the step that met the failure; 0 until one is given.
  uint32_t place() const { return rep_ ? rep_->place : 0; }
  // This status, met at `place`.
  Status At(uint32_t place) const;

  // What the operating system was asked and answered; empty when not known.
  std::string_view operation() const { return rep_ ? std::string_view(rep_->operation) : ""; }
  std::string_view path() const { return rep_ ? std::string_view(rep_->path) : ""; }
  std::string_view host_path() const { return rep_ ? std::string_view(rep_->host_path) : ""; }
  std::string_view reason() const { return rep_ ? std::string_view(rep_->reason) : ""; }

  // Says, where a result is called for, that the caller has no use for it:
  // a cleanup after a failure that is reported instead, or the close of a
  // file that was only read, which cannot lose anything. A comment there
  // says which.
  void IgnoreError() const {}

 private:
  struct Rep {
    int code;
    uint32_t place;
    std::string operation, path, host_path, reason;
  };

  // Nothing when ok, so that success, returned for every line read, costs
  // one pointer.
  Rep* rep_ = nullptr;
};

#endif  // ZANDREL_BASE_STATUS_H_
