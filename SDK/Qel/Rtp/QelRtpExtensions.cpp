// The system's five header extensions: URIs, writers and parse handlers.
#include "Rtp/QelRtpExtensionHeader.h"

#include <cstring>

namespace {

// Both peers name the extensions by these URIs; only the fragments tell them apart.
#define QEL_RTP_EXTENSION_URI_BASE_2009 "http://www.zoket.com/022009/extheaders.htm"
#define QEL_RTP_EXTENSION_URI_BASE_2012 "http://www.zoket.com/052012/extheaders.htm"

// Files an entry of n bytes under the tag and lets `fill` write them; a
// stale entry of a refilled table is reused.
template <class Fill>
bool AddEntry(QelMediaPayload* payload, QelUint tag, QelSizeT n, Fill fill) {
  QelUint8* bytes = QelMediaPayloadRefillEntry(payload, tag, n);
  if (bytes == nullptr) return false;
  fill(bytes);
  return true;
}

void PutHost32(QelUint8* at, QelUint value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

const char* QelRtpExtensionEnergyGetUri(void) { return QEL_RTP_EXTENSION_URI_BASE_2009 "#energy"; }
const char* QelRtpExtensionTfrcGetUri(void) { return QEL_RTP_EXTENSION_URI_BASE_2009 "#tfrc"; }
const char* QelRtpExtensionSessionSeqGetUri(void) { return QEL_RTP_EXTENSION_URI_BASE_2009 "#session-seq"; }
const char* QelRtpExtensionSelSourceIdentifierGetUri(void) {
  return QEL_RTP_EXTENSION_URI_BASE_2012 "#sel-source-identifier";
}
const char* QelRtpExtensionSelSourceGenerationGetUri(void) {
  return QEL_RTP_EXTENSION_URI_BASE_2012 "#sel-source-generation";
}

QelBool QelRtpExtensionEnergyWrite(const QelRtpExtensionEnergy* value, QelDataBuffer* buffer, QelUint id) {
  const QelUint8 byte = static_cast<QelUint8>((value->speech ? 0x80 : 0) | (value->level & 0x7F));
  return QelRtpExtensionHeaderAddElement(buffer, id, &byte, 1);
}

QelBool QelRtpExtensionEnergyParse(QelRtpExtensionHeaderParser*, const QelDataBuffer* element, QelMediaPayload* payload,
                                   void*) {
  if (element->length != 1) return false;
  const QelUint8 byte = element->data[0];
  return AddEntry(payload, QEL_MEDIAPAYLOAD_TAG_ENERGY, 2, [byte](QelUint8* out) {
    out[0] = byte & 0x7F;
    out[1] = byte >> 7;
  });
}

QelUint8 QelRtpExtensionEnergyGetLevel(const QelRtpExtensionEnergy* value) { return value->level; }
void QelRtpExtensionEnergySetLevel(QelRtpExtensionEnergy* value, QelUint8 level) { value->level = level & 0x7F; }
QelBool QelRtpExtensionEnergyGetSpeech(const QelRtpExtensionEnergy* value) { return value->speech; }
void QelRtpExtensionEnergySetSpeech(QelRtpExtensionEnergy* value, QelBool speech) { value->speech = speech; }

QelBool QelRtpExtensionTfrcWrite(const QelRtpExtensionTfrc* value, QelDataBuffer* buffer, QelUint id) {
  QelUint8 bytes[7];
  QelRtpExtensionPut24(value->roundTripTime, bytes);
  bytes[3] = static_cast<QelUint8>(value->sendTime >> 24);
  QelRtpExtensionPut24(value->sendTime & 0xFFFFFF, bytes + 4);
  return QelRtpExtensionHeaderAddElement(buffer, id, bytes, sizeof bytes);
}

QelBool QelRtpExtensionTfrcParse(QelRtpExtensionHeaderParser*, const QelDataBuffer* element, QelMediaPayload* payload,
                                 void*) {
  if (element->length != 7) return false;
  const QelUint8* in = element->data;
  const QelUint roundTripTime = QelRtpExtensionGet24(in);
  const QelUint sendTime = (QelUint{in[3]} << 24) | QelRtpExtensionGet24(in + 4);
  return AddEntry(payload, QEL_MEDIAPAYLOAD_TAG_TFRC, 8, [&](QelUint8* out) {
    PutHost32(out, roundTripTime);
    PutHost32(out + 4, sendTime);
  });
}

QelBool QelRtpExtensionSessionSeqWrite(const QelRtpExtensionSessionSeq* value, QelDataBuffer* buffer, QelUint id) {
  QelUint8 bytes[3];
  QelRtpExtensionPut24(value->value, bytes);
  return QelRtpExtensionHeaderAddElement(buffer, id, bytes, sizeof bytes);
}

QelBool QelRtpExtensionSessionSeqParse(QelRtpExtensionHeaderParser*, const QelDataBuffer* element,
                                       QelMediaPayload* payload, void*) {
  if (element->length != 3) return false;
  const QelUint value = QelRtpExtensionGet24(element->data);
  return AddEntry(payload, QEL_MEDIAPAYLOAD_TAG_SESSION_SEQ, 4, [value](QelUint8* out) { PutHost32(out, value); });
}

QelBool QelRtpExtensionSelSourceIdentifierWrite(const QelRtpExtensionSelSourceIdentifier* value, QelDataBuffer* buffer,
                                                QelUint id) {
  return QelRtpExtensionHeaderAddElement(buffer, id, value->bytes, value->count);
}

QelBool QelRtpExtensionSelSourceIdentifierParse(QelRtpExtensionHeaderParser*, const QelDataBuffer* element,
                                                QelMediaPayload* payload, void*) {
  const QelUint count = element->length;
  if (count < 1 || count > 16) return false;
  return AddEntry(payload, QEL_MEDIAPAYLOAD_TAG_SEL_SOURCE_IDENTIFIER, 20, [&](QelUint8* out) {
    std::memset(out, 0, 16);
    std::memcpy(out, element->data, count);
    PutHost32(out + 16, count);
  });
}

QelBool QelRtpExtensionSelSourceIdentifierSet(QelRtpExtensionSelSourceIdentifier* value, const void* bytes,
                                              QelUint count) {
  if (count < 1 || count > 16) return false;
  std::memcpy(value->bytes, bytes, count);
  value->count = count;
  return true;
}

QelUint QelRtpExtensionSelSourceIdentifierGetCount(const QelRtpExtensionSelSourceIdentifier* value) {
  return value->count;
}

QelBool QelRtpExtensionSelSourceGenerationWrite(const QelRtpExtensionSelSourceGeneration* value, QelDataBuffer* buffer,
                                                QelUint id) {
  return QelRtpExtensionHeaderAddElement(buffer, id, value->bytes, sizeof value->bytes);
}

QelBool QelRtpExtensionSelSourceGenerationParse(QelRtpExtensionHeaderParser*, const QelDataBuffer* element,
                                                QelMediaPayload* payload, void*) {
  if (element->length != 3) return false;
  return AddEntry(payload, QEL_MEDIAPAYLOAD_TAG_SEL_SOURCE_GENERATION, 3,
                  [&](QelUint8* out) { std::memcpy(out, element->data, 3); });
}

QelRtpExtensionSelSourceGeneration* QelRtpExtensionSelSourceGenerationConstruct(
    QelRtpExtensionSelSourceGeneration* value, QelUint8 b0, QelUint8 b1, QelUint8 b2) {
  value->bytes[0] = b0;
  value->bytes[1] = b1;
  value->bytes[2] = b2;
  return value;
}
