// FNV-1a, 64 bits: cheap, and enough to tell bytes that changed, by accident
// or another writer, from bytes that did not. Not a defence against anyone.
#ifndef ZANDREL_BASE_FNV1A_H_
#define ZANDREL_BASE_FNV1A_H_

#include <cstdint>
#include <string_view>

inline constexpr uint64_t kFnv1aStart = 14695981039346656037ull;

// The hash of `bytes` following whatever gave `hash` (kFnv1aStart for none),
// so that bytes read a piece at a time hash as they would whole.
inline uint64_t Fnv1a(std::string_view bytes, uint64_t hash = kFnv1aStart) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

#endif  // ZANDREL_BASE_FNV1A_H_
