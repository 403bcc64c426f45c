// Scratch strings for text that holds a secret or is derived from one (SASL
// messages, prepared passwords): they live for one call and are wiped before
// their memory goes back to the allocator.
#pragma once

#include "Os/QelString.h"

#include <cstring>

namespace qel::xmpp {

template <int N>
class SecretStrings {
 public:
  explicit SecretStrings(QelAllocator* allocator) {
    for (QelString& s : strings_) QelStringConstructDefault(&s, allocator);
  }
  ~SecretStrings() {
    for (QelString& s : strings_) {
      if (s.length != 0) std::memset(s.buffer, 0, s.length);
      QelStringDestruct(&s);
    }
  }
  SecretStrings(const SecretStrings&) = delete;
  SecretStrings& operator=(const SecretStrings&) = delete;
  QelString* get(int i = 0) { return &strings_[i]; }

 private:
  QelString strings_[N];
};

}  // namespace qel::xmpp
