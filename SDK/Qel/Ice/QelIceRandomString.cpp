#include "Ice/QelIceMultimediaSession.h"
#include "Os/QelRandom.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Enough for the 22 characters of a password and more.
constexpr QelUint kMaxBits = 384;

}  // namespace

QelString* QelIceRandomString(QelString* string, QelUint bits, QelAllocator* allocator) {
  if (bits == 0 || bits > kMaxBits) return nullptr;
  const QelUint characters = (bits + 5) / 6;
  const QelUint bytes = (characters * 6 + 7) / 8;
  QelUint8 random[kMaxBits / 8 + 1];
  char text[kMaxBits / 6 + 1];
  if (!QelRandomGetBytes(random, bytes)) return nullptr;
  // Each character takes the next 6 bits, most significant bit first.
  for (QelUint i = 0; i < characters; ++i) {
    QelUint value = 0;
    for (QelUint bit = i * 6; bit < i * 6 + 6; ++bit) {
      value = value << 1 | ((random[bit / 8] >> (7 - bit % 8)) & 1);
    }
    text[i] = kAlphabet[value];
  }
  return QelStringConstructCStrLen(string, text, characters, allocator);
}
