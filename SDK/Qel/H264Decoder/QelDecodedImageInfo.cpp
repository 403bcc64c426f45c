#include "H264Decoder/QelDecodedImageInfo.h"

#include "Os/QelLog.h"

#include <cstring>

namespace {

QelInt DecodedImageInfoLog() {
  // Registering a known name again only returns its index.
  return QelLogRegisterCategory("QelVideoCodecCommon", "Video codec common related log");
}

bool DecodedImageInfoValid(const QelDecodedImageInfo* info) {
  if (info != nullptr) return true;
  QEL_LOG(QEL_LOGLEVEL_Debug, DecodedImageInfoLog(), "Invalid decoder");
  return false;
}

}  // namespace

QelDecodedImageInfo* QelDecodedImageInfoConstruct(QelDecodedImageInfo* info, QelUint timestamp, QelBool interpolated,
                                                  QelBool concealed, QelBool display) {
  if (!DecodedImageInfoValid(info)) return nullptr;
  QelDecodedImageInfoConstructDefault(info);
  info->timestamp = timestamp;
  info->interpolated = interpolated;
  info->concealed = concealed;
  info->display = display;
  return info;
}

QelDecodedImageInfo* QelDecodedImageInfoConstructDefault(QelDecodedImageInfo* info) {
  if (!DecodedImageInfoValid(info)) return nullptr;
  std::memset(info, 0, sizeof(*info));
  info->display = true;
  std::memset(info->qp, 255, sizeof info->qp);
  return info;
}

QelDecodedImageInfo* QelDecodedImageInfoConstructCopy(QelDecodedImageInfo* dst, const QelDecodedImageInfo* src) {
  return QelDecodedImageInfoAssign(dst, src);
}

QelDecodedImageInfo* QelDecodedImageInfoAssign(QelDecodedImageInfo* dst, const QelDecodedImageInfo* src) {
  if (!DecodedImageInfoValid(dst) || !DecodedImageInfoValid(src)) return nullptr;
  *dst = *src;
  return dst;
}

void QelDecodedImageInfoDestruct(QelDecodedImageInfo* info) { QelDecodedImageInfoConstructDefault(info); }

void QelDecodedImageInfoSetTimestamp(QelDecodedImageInfo* info, QelUint timestamp) {
  if (DecodedImageInfoValid(info)) info->timestamp = timestamp;
}
void QelDecodedImageInfoSetInterpolated(QelDecodedImageInfo* info, QelBool value) {
  if (DecodedImageInfoValid(info)) info->interpolated = value;
}
void QelDecodedImageInfoSetConcealed(QelDecodedImageInfo* info, QelBool value) {
  if (DecodedImageInfoValid(info)) info->concealed = value;
}
void QelDecodedImageInfoSetDisplay(QelDecodedImageInfo* info, QelBool value) {
  if (DecodedImageInfoValid(info)) info->display = value;
}

void QelDecodedImageInfoSetQp(QelDecodedImageInfo* info, QelUint layer, QelUint8 qp) {
  if (!DecodedImageInfoValid(info)) return;
  if (layer >= QEL_DECODED_IMAGE_INFO_LAYERS) {
    QEL_LOG(QEL_LOGLEVEL_Debug, DecodedImageInfoLog(), "Invalid dependency/quality layer");
    return;
  }
  info->qp[layer] = qp;
}

QelUint QelDecodedImageInfoGetTimestamp(const QelDecodedImageInfo* info) {
  return DecodedImageInfoValid(info) ? info->timestamp : 0;
}
QelBool QelDecodedImageInfoGetInterpolated(const QelDecodedImageInfo* info) {
  return DecodedImageInfoValid(info) && info->interpolated;
}
QelBool QelDecodedImageInfoGetConcealed(const QelDecodedImageInfo* info) {
  return DecodedImageInfoValid(info) && info->concealed;
}
QelBool QelDecodedImageInfoGetDisplay(const QelDecodedImageInfo* info) {
  return DecodedImageInfoValid(info) && info->display;
}
QelUint8 QelDecodedImageInfoGetQp(const QelDecodedImageInfo* info, QelUint layer) {
  if (!DecodedImageInfoValid(info) || layer >= QEL_DECODED_IMAGE_INFO_LAYERS) return 255;
  return info->qp[layer];
}
