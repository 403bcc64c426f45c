#include "Rtp/QelRtpExtensionHeader.h"

#include "Os/QelDataBufferViews.h"
#include "Os/QelMallocAllocator.h"
#include "Rtp/Private/QelRtpLog.h"

namespace {

constexpr QelUint kPaddingId = 0;
constexpr QelUint kEndId = 15;

QelAllocator* AllocatorOf(const QelDataBuffer* buffer) {
  return buffer->storage != nullptr ? buffer->storage->allocator : QelAllocatorGetDefault();
}

// Room for `bytes` bytes from the data pointer, keeping the content.
bool Reserve(QelDataBuffer* buffer, QelSizeT bytes) { return QelDataBufferReserve(buffer, bytes, AllocatorOf(buffer)); }

}  // namespace

QelRtpExtensionHeaderParser* QelRtpExtensionHeaderParserConstruct(QelRtpExtensionHeaderParser* parser) {
  for (QelRtpExtensionHeaderSlot& slot : parser->slots) slot = QelRtpExtensionHeaderSlot{nullptr, nullptr};
  return parser;
}

QelBool QelRtpExtensionHeaderParserSetHandler(QelRtpExtensionHeaderParser* parser, QelUint id,
                                              QelRtpExtensionHeaderHandlerCallback callback, void* userData) {
  if (id < 1 || id > QEL_RTP_EXTENSION_HEADER_SLOTS) return false;
  parser->slots[id - 1] = QelRtpExtensionHeaderSlot{callback, callback != nullptr ? userData : nullptr};
  return true;
}

QelBool QelRtpExtensionHeaderParserParseExtension(QelRtpExtensionHeaderParser* parser, const QelDataBuffer* elements,
                                                  QelMediaPayload* payload) {
  bool used = false;
  const QelSizeT total = elements->length;
  QelSizeT at = 0;
  while (at < total) {
    const QelUint8 byte = elements->data[at];
    const QelUint id = byte >> 4;
    const QelUint length = (byte & 0x0F) + 1;
    ++at;
    if (id == kPaddingId) {
      if (byte == 0) continue;
      QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogMediaPayload, "Non-padding extension header byte %x has ID field 0", byte);
      break;
    }
    if (id == kEndId) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogMediaPayload, "Extension ID 15 encountered; terminating parse");
      break;
    }
    if (total - at < length) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogMediaPayload,
                  "Extension header length is wrong: field length is %lu, only %lu bytes remain in compound header",
                  static_cast<unsigned long>(length - 1), static_cast<unsigned long>(total - at));
      break;
    }
    QelDataBuffer view;
    QelDataBufferConstructSlice(&view, elements, at, length);
    at += length;
    const QelRtpExtensionHeaderSlot& slot = parser->slots[id - 1];
    if (slot.callback == nullptr) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogMediaPayload, "Extension header had unknown ID %u", id);
    } else if (slot.callback(parser, &view, payload, slot.userData)) {
      used = true;
    }
    QelDataBufferDestruct(&view);
  }
  return used;
}

QelBool QelRtpExtensionHeaderAddElement(QelDataBuffer* buffer, QelUint id, const void* data, QelSizeT length) {
  if (id < 1 || id > QEL_RTP_EXTENSION_HEADER_SLOTS || length < 1 || length > 16) return false;
  const QelSizeT end = buffer->length + 1 + length;
  if (!Reserve(buffer, (end + 3) & ~QelSizeT{3})) return false;
  buffer->bitPosition = buffer->length * 8;
  QelDataBufferWriteBits(buffer, id, 4);
  QelDataBufferWriteBits(buffer, length - 1, 4);
  return QelDataBufferWriteBytes(buffer, data, length);
}

QelUint QelRtpExtensionHeaderPadBits(QelDataBuffer* buffer, QelBool ones, QelUint n) {
  if (n == 0 || buffer->bitPosition % n == 0) return 0;
  const QelUint bits = n - buffer->bitPosition % n;
  if (!Reserve(buffer, (QelSizeT{buffer->bitPosition} + bits + 7) / 8)) return 0;
  for (QelUint left = bits; left != 0;) {
    const QelUint chunk = left < 32 ? left : 32;
    QelDataBufferWriteBits(buffer, ones ? (QelUint64{1} << chunk) - 1 : 0, chunk);
    left -= chunk;
  }
  return bits;
}

QelDataBuffer* QelRtpExtensionHeaderPad(QelDataBuffer* buffer) {
  QelRtpExtensionHeaderPadBits(buffer, false, 32);
  return buffer;
}

QelUint QelRtpExtensionGet24(const QelUint8* bytes) {
  return (QelUint{bytes[0]} << 16) | (QelUint{bytes[1]} << 8) | bytes[2];
}

void QelRtpExtensionPut24(QelUint value, QelUint8* bytes) {
  bytes[0] = static_cast<QelUint8>(value >> 16);
  bytes[1] = static_cast<QelUint8>(value >> 8);
  bytes[2] = static_cast<QelUint8>(value);
}
