#include "base/status.h"

Status Status::IoError(int code, std::string_view operation, std::string_view path, std::string_view host_path,
                       std::string_view reason) {
  Status status;
  status.code_ = code;
  status.detail_ = std::make_shared<const Detail>(
      Detail{std::string(operation), std::string(path), std::string(host_path), std::string(reason)});
  return status;
}

Status Status::Break() {
  Status status;
  status.code_ = kBreakStatus;
  return status;
}

std::string_view Status::operation() const { return detail_ ? std::string_view(detail_->operation) : ""; }
std::string_view Status::path() const { return detail_ ? std::string_view(detail_->path) : ""; }
std::string_view Status::host_path() const { return detail_ ? std::string_view(detail_->host_path) : ""; }
std::string_view Status::reason() const { return detail_ ? std::string_view(detail_->reason) : ""; }
