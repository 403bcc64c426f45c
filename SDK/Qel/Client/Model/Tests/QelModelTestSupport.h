// Small helpers shared by the data model's tests.
#pragma once

#include "Os/QelString.h"

#include <string>

namespace qel::test {

inline std::string Text(const QelString* string) {
  return string == nullptr ? std::string("<null>") : std::string(QelStringCStr(string), QelStringLength(string));
}

// A string bound to an allocator that the test destroys itself.
class OwnedString {
 public:
  OwnedString(const char* text, QelAllocator* allocator) { QelStringConstructCStr(&string_, text, allocator); }
  ~OwnedString() { QelStringDestruct(&string_); }
  OwnedString(const OwnedString&) = delete;
  OwnedString& operator=(const OwnedString&) = delete;
  QelString* get() { return &string_; }
  operator const QelString*() const { return &string_; }

 private:
  QelString string_;
};

}  // namespace qel::test
