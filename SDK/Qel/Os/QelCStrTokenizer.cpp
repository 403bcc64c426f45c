#include "Os/QelCStr.h"

namespace {

// Delimiter bytes as a 256-bit set, so that testing a byte costs the same
// whatever the number of delimiters. The NUL byte is never a delimiter: it
// ends the text.
class DelimiterSet {
 public:
  explicit DelimiterSet(const char* delimiters) {
    for (const char* d = delimiters; *d != '\0'; ++d) {
      auto byte = static_cast<unsigned char>(*d);
      words_[byte / 64] |= QelUint64{1} << (byte % 64);
    }
  }

  bool Contains(char c) const {
    auto byte = static_cast<unsigned char>(c);
    return (words_[byte / 64] >> (byte % 64)) & 1;
  }

 private:
  QelUint64 words_[4] = {};
};

}  // namespace

QelCStrTokenizer* QelCStrTokenizerConstruct(QelCStrTokenizer* tokenizer, char* text) {
  tokenizer->cursor = text;
  return tokenizer;
}

void QelCStrTokenizerDestruct(QelCStrTokenizer* tokenizer) { tokenizer->cursor = nullptr; }

char* QelCStrTokenizerNext(QelCStrTokenizer* tokenizer, const char* delimiters, QelBool skipLeading, QelBool escapes) {
  char* read = tokenizer->cursor;
  if (read == nullptr) {
    return nullptr;
  }
  const DelimiterSet isDelimiter(delimiters);
  if (skipLeading) {
    while (isDelimiter.Contains(*read)) {
      ++read;
    }
    if (*read == '\0') {
      tokenizer->cursor = nullptr;
      return nullptr;
    }
  }

  // Escapes are removed by moving the token's bytes down behind a separate
  // write position, so that a text full of backslashes is still split in one
  // pass. Without escapes both positions stay equal.
  char* token = read;
  char* write = read;
  while (*read != '\0' && !isDelimiter.Contains(*read)) {
    if (escapes && *read == '\\') {
      ++read;
      if (*read == '\0') {
        break;
      }
    }
    *write++ = *read++;
  }

  // Decide before terminating: without escapes the NUL overwrites the delimiter.
  tokenizer->cursor = *read == '\0' ? nullptr : read + 1;
  *write = '\0';
  return token;
}
