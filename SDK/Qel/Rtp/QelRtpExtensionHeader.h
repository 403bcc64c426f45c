// One-byte RTP header extensions (profile 0xBEDE): the parser that hands
// each element of a received extension to the handler registered for its id,
// the writer that appends elements to an outgoing extension, and the five
// extensions of the system's own, each known by its URI. The parser and the
// writer see only the element bytes after the 4-byte extension header.
#pragma once

#include "Os/QelDataBuffer.h"
#include "Rtp/QelMediaPayload.h"

constexpr QelUint16 QEL_RTP_EXTENSION_PROFILE_ONE_BYTE = 0xBEDE;
constexpr QelUint QEL_RTP_EXTENSION_HEADER_SLOTS = 14;

struct QelRtpExtensionHeaderParser;

// Gets a view of exactly the element's data bytes; true when it used the element.
typedef QelBool (*QelRtpExtensionHeaderHandlerCallback)(QelRtpExtensionHeaderParser* parser,
                                                        const QelDataBuffer* element, QelMediaPayload* payload,
                                                        void* userData);

struct QelRtpExtensionHeaderSlot {
  QelRtpExtensionHeaderHandlerCallback callback;  // null when the id is not handled
  void* userData;
};

struct QelRtpExtensionHeaderParser {
  QelRtpExtensionHeaderSlot slots[QEL_RTP_EXTENSION_HEADER_SLOTS];  // slot i for id i + 1
};

QelRtpExtensionHeaderParser* QelRtpExtensionHeaderParserConstruct(QelRtpExtensionHeaderParser* parser);
// False for an id outside 1 to 14.
QelBool QelRtpExtensionHeaderParserSetHandler(QelRtpExtensionHeaderParser* parser, QelUint id,
                                              QelRtpExtensionHeaderHandlerCallback callback, void* userData);
// Walks the elements; true when at least one handler used its element.
// Malformed input ends the walk (logged at DEBUG).
QelBool QelRtpExtensionHeaderParserParseExtension(QelRtpExtensionHeaderParser* parser, const QelDataBuffer* elements,
                                                  QelMediaPayload* payload);

// Appends one element (id 1 to 14, 1 to 16 data bytes) at the buffer's byte
// length. Room comes from the buffer's own allocator (the default allocator
// for a buffer without storage). False, content unchanged, when refused.
QelBool QelRtpExtensionHeaderAddElement(QelDataBuffer* buffer, QelUint id, const void* data, QelSizeT length);
// Zero bits up to the next multiple of 32 bits.
QelDataBuffer* QelRtpExtensionHeaderPad(QelDataBuffer* buffer);
// One or zero bits up to the next multiple of n bits; the number written.
QelUint QelRtpExtensionHeaderPadBits(QelDataBuffer* buffer, QelBool ones, QelUint n);

QelUint QelRtpExtensionGet24(const QelUint8* bytes);
void QelRtpExtensionPut24(QelUint value, QelUint8* bytes);

// Values of the five extensions.
struct QelRtpExtensionEnergy {
  QelUint8 level;  // 0 to 127: minus that many decibels relative to full scale
  QelBool speech;
};

struct QelRtpExtensionTfrc {
  QelUint roundTripTime;  // microseconds, below 2^24
  QelUint sendTime;       // the sender's monotonic time in microseconds, low 32 bits
};

struct QelRtpExtensionSessionSeq {
  QelUint value;  // the low 24 bits are sent
};

struct QelRtpExtensionSelSourceIdentifier {
  QelUint8 bytes[16];
  QelUint count;  // 1 to 16
};

struct QelRtpExtensionSelSourceGeneration {
  QelUint8 bytes[3];
};

// The media payload entries the handlers add.
constexpr QelUint QEL_MEDIAPAYLOAD_TAG_ENERGY = QelMediaPayloadTag("#ENG");
constexpr QelUint QEL_MEDIAPAYLOAD_TAG_TFRC = QelMediaPayloadTag("#TFR");
constexpr QelUint QEL_MEDIAPAYLOAD_TAG_SESSION_SEQ = QelMediaPayloadTag("#SSQ");
constexpr QelUint QEL_MEDIAPAYLOAD_TAG_SEL_SOURCE_IDENTIFIER = QelMediaPayloadTag("#SSI");
constexpr QelUint QEL_MEDIAPAYLOAD_TAG_SEL_SOURCE_GENERATION = QelMediaPayloadTag("#SSG");

const char* QelRtpExtensionEnergyGetUri(void);
QelBool QelRtpExtensionEnergyWrite(const QelRtpExtensionEnergy* value, QelDataBuffer* buffer, QelUint id);
QelBool QelRtpExtensionEnergyParse(QelRtpExtensionHeaderParser* parser, const QelDataBuffer* element,
                                   QelMediaPayload* payload, void* userData);
QelUint8 QelRtpExtensionEnergyGetLevel(const QelRtpExtensionEnergy* value);
void QelRtpExtensionEnergySetLevel(QelRtpExtensionEnergy* value, QelUint8 level);
QelBool QelRtpExtensionEnergyGetSpeech(const QelRtpExtensionEnergy* value);
void QelRtpExtensionEnergySetSpeech(QelRtpExtensionEnergy* value, QelBool speech);

const char* QelRtpExtensionTfrcGetUri(void);
QelBool QelRtpExtensionTfrcWrite(const QelRtpExtensionTfrc* value, QelDataBuffer* buffer, QelUint id);
QelBool QelRtpExtensionTfrcParse(QelRtpExtensionHeaderParser* parser, const QelDataBuffer* element,
                                 QelMediaPayload* payload, void* userData);

const char* QelRtpExtensionSessionSeqGetUri(void);
QelBool QelRtpExtensionSessionSeqWrite(const QelRtpExtensionSessionSeq* value, QelDataBuffer* buffer, QelUint id);
QelBool QelRtpExtensionSessionSeqParse(QelRtpExtensionHeaderParser* parser, const QelDataBuffer* element,
                                       QelMediaPayload* payload, void* userData);

const char* QelRtpExtensionSelSourceIdentifierGetUri(void);
QelBool QelRtpExtensionSelSourceIdentifierWrite(const QelRtpExtensionSelSourceIdentifier* value, QelDataBuffer* buffer,
                                                QelUint id);
QelBool QelRtpExtensionSelSourceIdentifierParse(QelRtpExtensionHeaderParser* parser, const QelDataBuffer* element,
                                                QelMediaPayload* payload, void* userData);
// False for a count outside 1 to 16.
QelBool QelRtpExtensionSelSourceIdentifierSet(QelRtpExtensionSelSourceIdentifier* value, const void* bytes,
                                              QelUint count);
QelUint QelRtpExtensionSelSourceIdentifierGetCount(const QelRtpExtensionSelSourceIdentifier* value);

const char* QelRtpExtensionSelSourceGenerationGetUri(void);
QelBool QelRtpExtensionSelSourceGenerationWrite(const QelRtpExtensionSelSourceGeneration* value, QelDataBuffer* buffer,
                                                QelUint id);
QelBool QelRtpExtensionSelSourceGenerationParse(QelRtpExtensionHeaderParser* parser, const QelDataBuffer* element,
                                                QelMediaPayload* payload, void* userData);
QelRtpExtensionSelSourceGeneration* QelRtpExtensionSelSourceGenerationConstruct(
    QelRtpExtensionSelSourceGeneration* value, QelUint8 b0, QelUint8 b1, QelUint8 b2);
