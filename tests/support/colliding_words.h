// Two file names that the list index files under one key: what a lookup
// must still tell apart by comparing the words themselves.
#ifndef ZANDREL_TESTS_SUPPORT_COLLIDING_WORDS_H_
#define ZANDREL_TESTS_SUPPORT_COLLIDING_WORDS_H_

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>

#include "filelist/list_index.h"

// Found by trying names in turn, the same pair every time.
inline std::pair<std::string, std::string> CollidingWords() {
  std::mt19937 random(1);
  std::unordered_map<uint32_t, std::string> seen;
  for (int i = 0; i < 1000000; ++i) {
    std::string word;
    for (int c = 0; c < 8; ++c) word += static_cast<char>('A' + random() % 26);
    word += ".ZIP";
    auto [it, added] = seen.emplace(KeyOfWord(word), word);
    if (!added && it->second != word) return {it->second, word};
  }
  return {};
}

#endif  // ZANDREL_TESTS_SUPPORT_COLLIDING_WORDS_H_
