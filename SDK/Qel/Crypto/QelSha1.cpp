#include "Crypto/QelSha1.h"

#include "Crypto/Private/QelCryptoBlockBuffer.h"
#include "Crypto/Private/QelCryptoCpuPrivate.h"
#include "Crypto/Private/QelCryptoModulePrivate.h"
#include "Crypto/QelCryptoCpu.h"
#include "Crypto/QelCryptoSelfTests.h"
#include "Crypto/QelSha1Compress.h"

#include <cstring>

using namespace qel::crypto;

namespace {

// Written only by crypto start-up and shut-down, read without a lock.
QelSha1CompressFunction_ selectedCompress = nullptr;

QelSha1CompressFunction_ RoutineOf(QelSha1Form_ form) {
  switch (form) {
    case QelSha1Form_::Ssse3: return &QelSha1CompressSsse3_;
    case QelSha1Form_::ShaExtensions: return &QelSha1CompressShaExtensions_;
    case QelSha1Form_::Portable: break;
  }
  return &QelSha1CompressPortable_;
}

}  // namespace

QelSha1* QelSha1Construct(QelSha1* context) {
  context->lengthInBits = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xEFCDAB89;
  context->state[2] = 0x98BADCFE;
  context->state[3] = 0x10325476;
  context->state[4] = 0xC3D2E1F0;
  context->fillPosition = 0;
  return context;
}

QelBool QelSha1Update(QelSha1* context, const void* data, QelSizeT byteCount) {
  return AbsorbBytes(context, data, byteCount, selectedCompress);
}

QelBool QelSha1Final(QelSha1* context, QelUint8* digest) {
  if (!PadLastBlocks(context, selectedCompress, true)) return false;
  for (int i = 0; i < 5; ++i) StoreBigEndian32(digest + 4 * i, context->state[i]);
  context->fillPosition = kDigestFinished;
  return true;
}

QelSha1* QelSha1Copy(QelSha1* destination, const QelSha1* source) {
  std::memcpy(destination, source, sizeof *destination);
  return destination;
}

void QelSha1Destruct(QelSha1* context) {
  WipeRecord(context);
  context->fillPosition = kDigestFinished;
}

QelBool QelSha1Compute(const void* data, QelSizeT byteCount, QelUint8* digest) {
  QelSha1 context;
  QelSha1Construct(&context);
  const QelBool done = QelSha1Update(&context, data, byteCount) && QelSha1Final(&context, digest);
  QelSha1Destruct(&context);
  return done;
}

QelSha1Form_ QelSha1BestForm_(void) {
  if (QelCryptoHasShaExtensions_()) return QelSha1Form_::ShaExtensions;
  if (QelCryptoHasSsse3()) return QelSha1Form_::Ssse3;
  return QelSha1Form_::Portable;
}

QelBool QelSha1SelectForm_(QelSha1Form_ form) {
  if ((form == QelSha1Form_::ShaExtensions && !QelCryptoHasShaExtensions_()) ||
      (form == QelSha1Form_::Ssse3 && !QelCryptoHasSsse3()))
    return false;
  selectedCompress = RoutineOf(form);
  return true;
}

QelBool QelSha1Initialize(void) {
  QelSha1SelectForm_(QelSha1BestForm_());
  if (QelCryptoTestSha1_()) return true;
  selectedCompress = nullptr;
  return false;
}

void QelSha1Uninitialize(void) { selectedCompress = nullptr; }

QelBool QelSha1IsAccelerated(void) {
  return selectedCompress != nullptr && selectedCompress != &QelSha1CompressPortable_;
}
