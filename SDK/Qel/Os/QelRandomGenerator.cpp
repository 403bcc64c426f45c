#include "Os/QelRandomGenerator.h"

#include "Os/QelRandom.h"

namespace {

constexpr QelUint64 kLcgMultiplier = 0x5DEECE66DULL;
constexpr QelUint64 kLcgIncrement = 11;
constexpr QelUint64 kLcgMask = (QelUint64{1} << 48) - 1;

QelBool SecureFill(QelRandomGenerator*, void* buffer, QelSizeT byteCount) {
  return QelRandomGetBytes(buffer, byteCount);
}

// Each 4-byte group takes one value, little-endian; a tail of 1 to 3 bytes
// takes the low bytes of one more.
QelBool LcgFill(QelRandomGenerator* generator, void* buffer, QelSizeT byteCount) {
  auto* lcg = reinterpret_cast<QelLcgGenerator*>(generator);
  auto* bytes = static_cast<QelUint8*>(buffer);
  for (QelSizeT i = 0; i < byteCount; i += 4) {
    QelUint value = QelLcgNext(&lcg->state);
    for (QelSizeT j = i; j < byteCount && j < i + 4; ++j, value >>= 8) bytes[j] = static_cast<QelUint8>(value);
  }
  return true;
}

QelBool PseudoFill(QelRandomGenerator* generator, void* buffer, QelSizeT byteCount) {
  auto* pseudo = reinterpret_cast<QelPseudoRandomGenerator*>(generator);
  qel::MutexLock guard(&pseudo->lock);
  return QelRandomGeneratorGetBytes(&pseudo->lcg.generator, buffer, byteCount);
}

constexpr QelRandomGeneratorTable kSecureTable = {&SecureFill};
constexpr QelRandomGeneratorTable kLcgTable = {&LcgFill};
constexpr QelRandomGeneratorTable kPseudoTable = {&PseudoFill};

}  // namespace

QelBool QelRandomGeneratorGetBytes(QelRandomGenerator* generator, void* buffer, QelSizeT byteCount) {
  return generator->table->fill(generator, buffer, byteCount);
}

QelRandomGenerator* QelSecureRandomGeneratorConstruct(QelRandomGenerator* generator) {
  generator->table = &kSecureTable;
  return generator;
}

void QelSecureRandomGeneratorDestruct(QelRandomGenerator*) {}

QelLcgGenerator* QelLcgGeneratorConstruct(QelLcgGenerator* lcg, QelUint seedLow, QelUint seedHigh) {
  lcg->generator.table = &kLcgTable;
  lcg->state = (QelUint64{seedHigh & 0xFFFF} << 32) | seedLow;
  return lcg;
}

void QelLcgGeneratorDestruct(QelLcgGenerator*) {}

QelUint QelLcgNext(QelUint64* state) {
  const auto value = static_cast<QelUint>(*state >> 16);
  *state = (*state * kLcgMultiplier + kLcgIncrement) & kLcgMask;
  return value;
}

QelPseudoRandomGenerator* QelPseudoRandomGeneratorConstruct(QelPseudoRandomGenerator* pseudo) {
  pseudo->generator.table = &kPseudoTable;
  if (QelMutexConstruct(&pseudo->lock) == nullptr) return nullptr;
  QelUint8 seed[8];
  if (!QelRandomGetBytes(seed, sizeof seed)) {
    QelMutexDestruct(&pseudo->lock);
    return nullptr;
  }
  const QelUint low = QelUint{seed[0]} | QelUint{seed[1]} << 8 | QelUint{seed[2]} << 16 | QelUint{seed[3]} << 24;
  const QelUint high = QelUint{seed[4]} | QelUint{seed[5]} << 8;
  QelLcgGeneratorConstruct(&pseudo->lcg, low, high);
  return pseudo;
}

void QelPseudoRandomGeneratorDestruct(QelPseudoRandomGenerator* pseudo) {
  QelLcgGeneratorDestruct(&pseudo->lcg);
  QelMutexDestruct(&pseudo->lock);
}
