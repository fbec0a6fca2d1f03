// Transfer log verdicts shown by name when a test's expectation fails.
#ifndef ZANDREL_TESTS_SUPPORT_TRANSFER_VERDICT_PRINT_H_
#define ZANDREL_TESTS_SUPPORT_TRANSFER_VERDICT_PRINT_H_

#include <ostream>

#include "log/transfer_entry.h"

// GoogleTest finds this overload by argument-dependent lookup and calls it to print a verdict in a
// failure message. A named verdict writes its enumerator and returns; a value that matches no case
// leaves the switch and is written as its number, such as TransferVerdict(99).
inline void PrintTo(TransferVerdict verdict, std::ostream* out) {
  switch (verdict) {
    // With no default label, compilers that check enum switches can warn when a new verdict has no
    // case here.
    case TransferVerdict::kNotTransfer:
      *out << "kNotTransfer";
      return;
    case TransferVerdict::kCutShort:
      *out << "kCutShort";
      return;
    case TransferVerdict::kNotSent:
      *out << "kNotSent";
      return;
    case TransferVerdict::kFailed:
      *out << "kFailed";
      return;
    case TransferVerdict::kNoName:
      *out << "kNoName";
      return;
    case TransferVerdict::kExcluded:
      *out << "kExcluded";
      return;
    case TransferVerdict::kSentFile:
      *out << "kSentFile";
      return;
  }
  *out << "TransferVerdict(" << static_cast<int>(verdict) << ")";
}

#endif  // ZANDREL_TESTS_SUPPORT_TRANSFER_VERDICT_PRINT_H_
