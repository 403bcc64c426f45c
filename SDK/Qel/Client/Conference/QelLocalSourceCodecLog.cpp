// The record of what the far end offered a local source, which is what one
// reads first when a stream does not start.
#include "Client/Conference/QelLocalSource.h"
#include "MediaSession/QelClientModule.h"
#include "Os/QelLog.h"

#include <cstdio>

namespace {

// A red entry names the payload types of the codecs it combines, as the
// same offer binds them; 255 for one it does not offer.
QelBool LocalSourceCodecLogRed(const QelMediaDescription* offered, const QelMediaCodecImpl* codec, QelString* text) {
  QelBool ok = QelStringAppendCStr(text, " b:") != nullptr;
  for (const QelMediaCodec* sub = codec->subFormats.begin; ok && sub != codec->subFormats.end; ++sub) {
    const QelInt* payloadType = QelMediaDescriptionFindPayloadType(&offered->payloadTypeByCodec, sub);
    char piece[16];
    std::snprintf(piece, sizeof piece, sub == codec->subFormats.begin ? "%u" : "/%u",
                  payloadType != nullptr ? static_cast<QelUint>(*payloadType) : 255u);
    ok = QelStringAppendCStr(text, piece) != nullptr;
  }
  return ok;
}

}  // namespace

QelBool QelLocalSourceFormatOfferedCodecs(QelSourceType type, const QelMediaDescription* offered, QelString* text) {
  char piece[192];
  std::snprintf(piece, sizeof piece, "List of %s codecs received: ", QelSourceTypeGetName(type));
  QelBool ok = QelStringAppendCStr(text, piece) != nullptr;
  const QelVector_QelPayloadFormat* formats = &offered->payloadFormats;
  for (const QelPayloadFormat* f = formats->begin; ok && f != formats->end; ++f) {
    const QelMediaCodecImpl* codec = f->codec.object;
    std::snprintf(piece, sizeof piece, "%d/%s", f->payloadType, QelStringCStr(&codec->encodingName));
    ok = QelStringAppendCStr(text, piece) != nullptr;
    if (ok && type == QEL_SOURCETYPE_InteractiveAudio) {
      std::snprintf(piece, sizeof piece, "/%u/%uHz", codec->channels, codec->clockRate);
      ok = QelStringAppendCStr(text, piece) != nullptr &&
           (!QelStringEqualCStr(&codec->encodingName, "red") || LocalSourceCodecLogRed(offered, codec, text));
    }
    ok = ok && QelStringAppendCStr(text, ", ") != nullptr;
  }
  return ok;
}

void QelLocalSourceLogOfferedCodecs(QelSourceType type, const QelMediaDescription* offered) {
  const QelInt category = QelClientLogCategory(QEL_CLIENTLOG_CodecNegotiation);
  if (!QelLogIsEnabled(QEL_LOGLEVEL_Info, category)) return;
  QelString text;
  if (!QelStringConstructCStr(&text, "", QelMediaDescriptionGetAllocator(offered))) return;
  if (QelLocalSourceFormatOfferedCodecs(type, offered, &text)) {
    QEL_LOG(QEL_LOGLEVEL_Info, category, "%s", QelStringCStr(&text));
  }
  QelStringDestruct(&text);
}
