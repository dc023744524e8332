// How often a text holds a part, for tests that count log lines.
#pragma once
#include <string>

namespace testsupport {

// Occurrences of the part (not empty) in the text, none overlapping.
inline int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

}  // namespace testsupport
