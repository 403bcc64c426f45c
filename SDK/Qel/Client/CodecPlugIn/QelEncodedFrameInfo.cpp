#include "CodecPlugIn/QelEncodedFrameInfo.h"

QelEncodedFrameInfo* QelEncodedFrameInfoConstruct(QelEncodedFrameInfo* info, QelUint timestampIncrement, QelBool marker,
                                                  QelTime captureTime) {
  info->timestampIncrement = timestampIncrement;
  info->marker = marker ? 1 : 0;
  info->fecProtected = 0;
  info->fecGroupEnd = 0;
  info->captureTime = captureTime;
  info->cacheForRetransmission = 0;
  info->isIntra = 0;
  info->intraStart = 0;
  info->importance = QEL_ENCODED_FRAME_AUDIO_IMPORTANCE;
  info->shaperLevel = QEL_ENCODED_FRAME_AUDIO_SHAPER_LEVEL;
  return info;
}
