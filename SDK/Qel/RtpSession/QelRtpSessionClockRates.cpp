// Payload type to clock rate, each way, from the media descriptions.
#include "Os/QelElementTraits.h"
#include "Os/QelUnorderedDefine.h"
#include "RtpSession/Private/QelRtpSessionLog.h"
#include "RtpSession/QelRtpSession.h"

QEL_UNORDERED_DEFINE(QelUint8, QelUint)

QelBool QelRtpSessionBuildSampleRateMap(QelUnordered_QelUint8__QelUint* map, const QelMediaDescription* description) {
  QelUnordered_QelUint8__QelUintClear(map);
  auto* codecs = const_cast<QelUnordered_QelInt__QelMediaCodec*>(&description->codecByPayloadType);
  for (auto* node = QelUnordered_QelInt__QelMediaCodecBegin(codecs);
       node != QelUnordered_QelInt__QelMediaCodecEnd(codecs); node = QelUnordered_QelInt__QelMediaCodecNext(node)) {
    const QelInt type = node->element.first;
    const QelMediaCodecImpl* codec = node->element.second.object;
    const char* name = codec == nullptr ? "" : QelStringCStr(&codec->encodingName);
    const QelUint rate = codec == nullptr ? 0 : codec->clockRate;
    if (type < 0 || type >= 128) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtp, "Invalid payload type %d specified for media type %s", type, name);
      continue;
    }
    if (rate == 0) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtp, "Invalid clock rate %d specified for media type %s (payload type %d)", 0,
                  name, type);
      continue;
    }
    const QelPair_QelUint8__QelUint entry{static_cast<QelUint8>(type), rate};
    const auto result = QelUnordered_QelUint8__QelUintInsert(map, &entry);
    if (result.first == nullptr) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtp,
                  "Error inserting payload type %d (media type %s, clock rate %d) into clock rate map", type, name,
                  static_cast<int>(rate));
      return false;
    }
    if (!result.second) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtp,
                  "Error inserting payload type %d (media type %s, clock rate %d) into clock rate map: duplicate "
                  "payload type",
                  type, name, static_cast<int>(rate));
    }
  }
  return true;
}
