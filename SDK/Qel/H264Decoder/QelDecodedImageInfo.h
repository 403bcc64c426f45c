// The value record that travels with every picture the decoder hands out:
// RTP timestamp, whether it was interpolated or concealed, whether it is
// meant for display, the QP of each layer (255: not decoded) and the
// display rotation.
#pragma once

#include "Types/QelTypes.h"

constexpr QelUint QEL_DECODED_IMAGE_INFO_LAYERS = 6;

struct QelDecodedImageInfo {
  QelUint timestamp;
  QelBool interpolated;
  QelBool concealed;
  QelBool display;
  QelUint8 qp[QEL_DECODED_IMAGE_INFO_LAYERS];
  QelBool rotationCurrentOnly;
  QelUint16 rotation;
};

QelDecodedImageInfo* QelDecodedImageInfoConstruct(QelDecodedImageInfo* info, QelUint timestamp, QelBool interpolated,
                                                  QelBool concealed, QelBool display);
QelDecodedImageInfo* QelDecodedImageInfoConstructDefault(QelDecodedImageInfo* info);
QelDecodedImageInfo* QelDecodedImageInfoConstructCopy(QelDecodedImageInfo* dst, const QelDecodedImageInfo* src);
QelDecodedImageInfo* QelDecodedImageInfoAssign(QelDecodedImageInfo* dst, const QelDecodedImageInfo* src);
void QelDecodedImageInfoDestruct(QelDecodedImageInfo* info);
void QelDecodedImageInfoSetTimestamp(QelDecodedImageInfo* info, QelUint timestamp);
void QelDecodedImageInfoSetInterpolated(QelDecodedImageInfo* info, QelBool value);
void QelDecodedImageInfoSetConcealed(QelDecodedImageInfo* info, QelBool value);
void QelDecodedImageInfoSetDisplay(QelDecodedImageInfo* info, QelBool value);
// Layers above 5 are refused (logged, nothing stored).
void QelDecodedImageInfoSetQp(QelDecodedImageInfo* info, QelUint layer, QelUint8 qp);
QelUint QelDecodedImageInfoGetTimestamp(const QelDecodedImageInfo* info);
QelBool QelDecodedImageInfoGetInterpolated(const QelDecodedImageInfo* info);
QelBool QelDecodedImageInfoGetConcealed(const QelDecodedImageInfo* info);
QelBool QelDecodedImageInfoGetDisplay(const QelDecodedImageInfo* info);
// 255 for a layer above 5 or a null info.
QelUint8 QelDecodedImageInfoGetQp(const QelDecodedImageInfo* info, QelUint layer);
