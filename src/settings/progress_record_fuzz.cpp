// libFuzzer target: any bytes as zdlast.pos. Decoding must not fail on them
// but by refusing them, and a record it accepts must encode to a record that
// decodes to the same again: what the next run reads is what was stored.
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/progress_record.h"
#include "support/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ProgressRecord record;
  if (!DecodeProgress(text, record)) {
    FUZZ_CHECK(record == ProgressRecord());
    return 0;
  }
  for (const ListWrite& write : record.writes) {
    FUZZ_CHECK(!write.new_bytes.empty());
    FUZZ_CHECK(write.old_bytes.size() <= ShortText::kMax);
  }
  std::string encoded = EncodeProgress(record);
  ProgressRecord again;
  FUZZ_CHECK(DecodeProgress(encoded, again));
  FUZZ_CHECK(again == record);
  FUZZ_CHECK(EncodeProgress(again) == encoded);
  return 0;
}
