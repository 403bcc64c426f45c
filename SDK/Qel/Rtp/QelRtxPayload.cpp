#include "Rtp/QelRtxPayload.h"

#include "Os/QelDataBufferViews.h"

QelRtxPayload* QelRtxPayloadConstruct(QelRtxPayload* rtx) {
  rtx->originalSeq = 0;
  QelDataBufferConstruct(&rtx->data, 0, nullptr);
  return rtx;
}

void QelRtxPayloadDestruct(QelRtxPayload* rtx) { QelDataBufferDestruct(&rtx->data); }

QelRtxPayload* QelRtxPayloadParse(QelRtxPayload* rtx, const QelDataBuffer* payload) {
  if (payload->length < 2) return nullptr;
  if (QelDataBufferAssignRange(&rtx->data, payload, 2, payload->length - 2) == nullptr) return nullptr;
  rtx->originalSeq = static_cast<QelUint16>((payload->data[0] << 8) | payload->data[1]);
  return rtx;
}

QelBool QelRtxPayloadWrite(const QelRtxPayload* rtx, QelDataBuffer* buffer, QelAllocator* allocator) {
  if (!QelDataBufferReserveEmpty(buffer, QelSizeT{rtx->data.length} + 2, allocator)) return false;
  buffer->length = 0;
  buffer->bitPosition = 0;
  return QelDataBufferWriteBits16(buffer, rtx->originalSeq) && QelDataBufferWriteBuffer(buffer, &rtx->data);
}
