#include "Rtp/QelRedRtp.h"

#include "Os/QelDataBufferViews.h"
#include "Os/QelVectorDefine.h"
#include "Rtp/Private/QelRtpLog.h"

template <>
struct qel::ElementTraits<QelRedRtpBlock> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelRedRtpBlock* destination, const QelRedRtpBlock* source) {
    return QelRedRtpBlockConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelRedRtpBlock* destination, const QelRedRtpBlock* source) {
    return QelRedRtpBlockAssign(destination, source) != nullptr;
  }
  static void Destruct(QelRedRtpBlock* block) { QelRedRtpBlockDestruct(block); }
  static bool Equal(const QelRedRtpBlock* a, const QelRedRtpBlock* b) { return QelRedRtpBlockEqual(a, b); }
};

QEL_VECTOR_DEFINE(QelRedRtpBlock)

namespace {

constexpr QelSizeT kRedundantHeader = 4;
constexpr QelSizeT kPrimaryHeader = 1;

}  // namespace

QelRedRtpBlock* QelRedRtpBlockConstruct(QelRedRtpBlock* block, QelUint8 payloadType, QelUint16 timestampOffset,
                                        const QelDataBuffer* data, QelAllocator* allocator) {
  if (data->length > QEL_REDRTP_MAX_BLOCK) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogRedRtp, "RED Data size %u exceeds maximum 1024 bytes", data->length);
    return nullptr;
  }
  block->payloadType = payloadType;
  block->timestampOffset = timestampOffset;
  QelDataBufferConstructCopy(&block->data, data);
  block->allocator = allocator;
  return block;
}

QelRedRtpBlock* QelRedRtpBlockConstructDefault(QelRedRtpBlock* block, QelAllocator* allocator) {
  block->payloadType = 0;
  block->timestampOffset = 0;
  QelDataBufferConstruct(&block->data, 0, allocator);
  block->allocator = allocator;
  return block;
}

QelRedRtpBlock* QelRedRtpBlockConstructCopy(QelRedRtpBlock* block, const QelRedRtpBlock* other) {
  *block = *other;
  QelDataBufferConstructCopy(&block->data, &other->data);
  return block;
}

QelRedRtpBlock* QelRedRtpBlockAssign(QelRedRtpBlock* block, const QelRedRtpBlock* other) {
  block->payloadType = other->payloadType;
  block->timestampOffset = other->timestampOffset;
  QelDataBufferAssign(&block->data, &other->data);
  return block;
}

void QelRedRtpBlockDestruct(QelRedRtpBlock* block) { QelDataBufferDestruct(&block->data); }

QelBool QelRedRtpBlockEqual(const QelRedRtpBlock* block, const QelRedRtpBlock* other) {
  return block->payloadType == other->payloadType && block->timestampOffset == other->timestampOffset &&
         QelDataBufferEqual(&block->data, &other->data);
}

QelRedRtp* QelRedRtpConstruct(QelRedRtp* red, QelAllocator* allocator) {
  red->allocator = allocator;
  QelVector_QelRedRtpBlockConstructDefault(&red->blocks, allocator);
  QelDataBufferConstruct(&red->output, 0, allocator);
  return red;
}

QelRedRtp* QelRedRtpConstructCopy(QelRedRtp* red, const QelRedRtp* other) {
  red->allocator = other->allocator;
  if (QelVector_QelRedRtpBlockConstructCopy(&red->blocks, &other->blocks) == nullptr) return nullptr;
  QelDataBufferConstruct(&red->output, 0, red->allocator);
  return red;
}

QelRedRtp* QelRedRtpAssign(QelRedRtp* red, const QelRedRtp* other) {
  if (QelVector_QelRedRtpBlockAssign(&red->blocks, &other->blocks) == nullptr) return nullptr;
  red->allocator = other->allocator;
  return red;
}

void QelRedRtpDestruct(QelRedRtp* red) {
  QelVector_QelRedRtpBlockDestruct(&red->blocks);
  QelDataBufferDestruct(&red->output);
}

void QelRedRtpClear(QelRedRtp* red) { QelVector_QelRedRtpBlockClear(&red->blocks); }

QelBool QelRedRtpAddBlock(QelRedRtp* red, QelUint8 payloadType, QelUint16 timestampOffset, const QelDataBuffer* data) {
  QelRedRtpBlock block;
  if (QelRedRtpBlockConstruct(&block, payloadType, timestampOffset, data, red->allocator) == nullptr) return false;
  const bool added = QelVector_QelRedRtpBlockPushBack(&red->blocks, &block);
  QelRedRtpBlockDestruct(&block);
  return added;
}

QelDataBuffer* QelRedRtpEncodeToBuf(QelRedRtp* red, QelSizeT maxBlocks) {
  const QelSizeT count = QelVector_QelRedRtpBlockSize(&red->blocks);
  if (count == 0 || maxBlocks == 0) return nullptr;
  const QelSizeT used = count < maxBlocks ? count : maxBlocks;
  const QelRedRtpBlock* first = red->blocks.end - used;
  const QelRedRtpBlock* primary = red->blocks.end - 1;
  QelSizeT size = 0;
  for (const QelRedRtpBlock* block = first; block != red->blocks.end; ++block) {
    const QelSizeT length = block->data.length;
    // A redundant block must fit its 10-bit length field as well.
    if (length > QEL_REDRTP_MAX_BLOCK || (block != primary && length == QEL_REDRTP_MAX_BLOCK)) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogRedRtp, "RED Payload size %u exceeds 1024 bytes", block->data.length);
      return nullptr;
    }
    size += length + (block == primary ? kPrimaryHeader : kRedundantHeader);
  }
  QelDataBuffer* out = &red->output;
  if (!QelDataBufferReserveEmpty(out, size, red->allocator)) return nullptr;
  out->length = 0;
  out->bitPosition = 0;
  for (const QelRedRtpBlock* block = first; block != primary; ++block) {
    QelDataBufferWriteBits(out, 1, 1);
    QelDataBufferWriteBits(out, block->payloadType & 0x7F, 7);
    QelDataBufferWriteBits(out, block->timestampOffset & 0x3FFF, 14);
    QelDataBufferWriteBits(out, block->data.length, 10);
  }
  QelDataBufferWriteBits(out, primary->payloadType & 0x7F, 8);
  for (const QelRedRtpBlock* block = first; block != red->blocks.end; ++block)
    QelDataBufferWriteBuffer(out, &block->data);
  return out;
}

// The headers come first: each block is appended with its length in
// data.length and no storage, and becomes a view of its bytes once all the
// headers have been read. Blocks of a failed decode stay, empty.
QelBool QelRedRtpDecodeFromBuf(QelRedRtp* red, const QelDataBuffer* payload) {
  const QelSizeT firstBlock = QelVector_QelRedRtpBlockSize(&red->blocks);
  const auto fail = [&]() {
    for (QelRedRtpBlock* block = red->blocks.begin + firstBlock; block != red->blocks.end; ++block) {
      if (block->data.storage == nullptr) block->data.length = 0;
    }
    return false;
  };
  QelSizeT remaining = payload->length;
  QelSizeT headerBytes = 0;
  bool redundant = false;
  while (remaining > 1) {
    const QelUint8* h = payload->data + headerBytes;
    QelRedRtpBlock block;
    QelRedRtpBlockConstructDefault(&block, red->allocator);
    block.payloadType = h[0] & 0x7F;
    redundant = (h[0] & 0x80) != 0;
    QelSizeT length;
    QelSizeT available;
    if (redundant) {
      if (remaining < kRedundantHeader) return fail();
      block.timestampOffset = static_cast<QelUint16>((h[1] << 6) | (h[2] >> 2));
      length = ((h[2] & 0x03) << 8) | h[3];
      headerBytes += kRedundantHeader;
      available = remaining - kRedundantHeader;
    } else {
      length = remaining - kPrimaryHeader;
      headerBytes += kPrimaryHeader;
      available = remaining - kPrimaryHeader;
    }
    if (available < length) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogRedRtp, "RED Block payload size %u exceeds remaining packet size %u",
                  static_cast<unsigned>(length), static_cast<unsigned>(available));
      return fail();
    }
    block.data.length = static_cast<QelUint>(length);
    const bool added = QelVector_QelRedRtpBlockPushBack(&red->blocks, &block);
    QelRedRtpBlockDestruct(&block);
    if (!added) return fail();
    remaining = available - length;
  }
  if (headerBytes == 0 || redundant) return fail();
  QelSizeT offset = headerBytes;
  for (QelRedRtpBlock* block = red->blocks.begin + firstBlock; block != red->blocks.end; ++block) {
    const QelSizeT length = block->data.length;
    if (QelDataBufferAssignRange(&block->data, payload, offset, length) == nullptr) return fail();
    offset += length;
  }
  return true;
}
