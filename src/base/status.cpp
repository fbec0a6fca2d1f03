/*
 * Gives each failed Status a heap record of its own: the factories build it, copies duplicate it,
 * moves hand it over, and a null pointer stands for success.
 */
#include "base/status.h"

Status& Status::operator=(const Status& other) {
  if (this != &other) {
    delete rep_;
    rep_ = other.rep_ ? new Rep(*other.rep_) : nullptr;
  }
  return *this;
}

Status& Status::operator=(Status&& other) noexcept {
  if (this != &other) {
    delete rep_;
    rep_ = other.rep_;
    // Without this both objects would delete the same record; the source now reads as success.
    other.rep_ = nullptr;
  }
  return *this;
}

Status Status::IoError(int code, std::string_view operation, std::string_view path, std::string_view host_path,
                       std::string_view reason) {
  Status status;
  status.rep_ =
      new Rep{code, 0, std::string(operation), std::string(path), std::string(host_path), std::string(reason)};
  return status;
}

Status Status::Break() {
  Status status;
  status.rep_ = new Rep{kBreakStatus, 0, "", "", "", ""};
  return status;
}

Status Status::ConfigError(std::string_view reason) {
  Status status;
  status.rep_ = new Rep{kConfigStatus, 0, "", "", "", std::string(reason)};
  return status;
}

Status Status::At(uint32_t place) const {
  // Works on a deep copy, so the original keeps its place; a success has no record and stays a
  // success.
  Status placed(*this);
  if (placed.rep_) placed.rep_->place = place;
  return placed;
}
