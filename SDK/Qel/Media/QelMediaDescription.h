// One media line of an offer or answer, independent of the signalling that
// carries it: the media, how its endpoint is reached (ICE credentials,
// components), its payload formats under their payload types, its RTCP
// feedback and RTP header extensions, its SRTP master keys and a few
// switches.
//
// The payload formats are kept three ways at once (the list in preference
// order, payload type -> codec, codec -> payload type) so that a received
// payload type finds its codec and a codec to be sent finds its payload type
// in constant time. A description has no lock: its owners keep it under
// theirs.
#pragma once

#include "Media/QelMasterKey.h"
#include "Media/QelMediaCodec.h"
#include "Media/QelMediaComponent.h"
#include "Media/QelMediaExtensionHeader.h"
#include "Media/QelPayloadFormat.h"

enum QelMediaProfile : QelInt {
  QEL_MEDIAPROFILE_Avp = 1,
  QEL_MEDIAPROFILE_Avpf = 2,
};

struct QelMediaDescription {
  QelInt id;  // of the media line within its session description
  QelMediaType mediaType;
  QelString iceUfrag;     // meaningful only with iceUfragPresent
  QelString icePassword;  // meaningful only with icePasswordPresent
  QelUint8 iceLite;
  QelMediaProfile profile;
  QelVector_QelMediaComponent components;
  QelVector_QelPayloadFormat payloadFormats;  // in preference order
  QelUnordered_QelInt__QelMediaCodec codecByPayloadType;
  QelUnordered_QelMediaCodec__QelInt payloadTypeByCodec;
  QelVector_QelMediaFeedback feedback;                 // meaningful only with feedbackPresent
  QelVector_QelMediaExtensionHeader extensionHeaders;  // meaningful only with extensionHeadersPresent
  QelMediaSrtp* srtp;                                  // owned; null when no keys are offered
  QelUint8 optional;
  QelUint8 noBandwidthFeedback;
  QelUint8 extensionHeadersEnabled;
  QelUint8 rtcpMux;
  QelUint8 rtcpMuxRequired;
  QelUint8 extensionHeadersPresent;
  QelUint8 feedbackPresent;
  QelUint8 payloadFormatsSet;  // list and maps built together
  QelUint8 iceUfragPresent;
  QelUint8 icePasswordPresent;
  QelAllocator* allocator;
};
QEL_VECTOR_DECLARE(QelMediaDescription)

// Life cycle. Null without memory; Construct and ConstructCopy undo what they
// built, Assign leaves the target partly assigned but destructible. Copies
// share codec handles and copy the SRTP keys.
QelMediaDescription* QelMediaDescriptionConstruct(QelMediaDescription* description, QelInt id, QelMediaType mediaType,
                                                  QelMediaProfile profile, QelAllocator* allocator);
QelMediaDescription* QelMediaDescriptionConstructCopy(QelMediaDescription* description,
                                                      const QelMediaDescription* source);
QelMediaDescription* QelMediaDescriptionAssign(QelMediaDescription* description, const QelMediaDescription* source);
void QelMediaDescriptionDestruct(QelMediaDescription* description);

// Payload formats. Replaces the list and rebuilds both maps from it: an
// entry whose payload type is already bound stays listed but is not mapped.
// False (maps empty) when the list cannot be copied.
QelBool QelMediaDescriptionSetPayloadFormats(QelMediaDescription* description,
                                             const QelVector_QelPayloadFormat* formats);
// Numbers the codecs 1, 2, 3, ... in order. False, with everything cleared,
// when two codecs are Equal or memory runs out.
QelBool QelMediaDescriptionSetPayloadFormatsFromCodecs(QelMediaDescription* description,
                                                       const QelVector_QelMediaCodec* codecs);
// Takes the map as codecByPayloadType and renumbers the list from it. False
// when the map binds Equal codecs to two payload types, a listed codec is
// missing from it or memory runs out.
QelBool QelMediaDescriptionSetPayloadFormatsFromMap(QelMediaDescription* description,
                                                    const QelUnordered_QelInt__QelMediaCodec* map);
void QelMediaDescriptionClearPayloadFormats(QelMediaDescription* description);
// Binds the codec under the lowest payload type 0 to 127 not in use. False
// when all are in use, the codec is already bound or memory runs out.
QelBool QelMediaDescriptionAddCodec(QelMediaDescription* description, const QelMediaCodec* codec);
QelBool QelMediaDescriptionGetPayloadFormats(const QelMediaDescription* description,
                                             QelVector_QelPayloadFormat* formats);
// Empty the vector, then append the listed codecs (of one type) in order.
// False when an append fails.
QelBool QelMediaDescriptionGetMediaCodecs(const QelMediaDescription* description, QelVector_QelMediaCodec* codecs);
QelBool QelMediaDescriptionGetMediaCodecsOfType(const QelMediaDescription* description, QelMediaType mediaType,
                                                QelVector_QelMediaCodec* codecs);
// Bit (media type mod 32) set for every listed codec.
QelUint QelMediaDescriptionGetMediaTypeMask(const QelMediaDescription* description);
// Whether the list holds exactly these codecs (by Equal), in this order.
QelBool QelMediaDescriptionPayloadFormatsMatch(const QelMediaDescription* description,
                                               const QelVector_QelMediaCodec* codecs);
// Adds the listed "ulpfec", "rtx" and "red" codecs of the media type that
// fit the codecs already in the vector. False when memory runs out.
QelBool QelMediaDescriptionAddAuxiliaryCodecs(const QelMediaDescription* description, QelMediaType mediaType,
                                              QelVector_QelMediaCodec* codecs);
// Inserts each listed codec of the type with the map's size at that moment
// as its value; a codec already present keeps its value. False when memory
// runs out.
QelBool QelMediaDescriptionMapCodecsOfType(const QelMediaDescription* description, QelMediaType mediaType,
                                           QelOrderedMap_QelMediaCodec__QelInt* map);
// The payload type bound to a codec Equal to the given one, or null.
const QelInt* QelMediaDescriptionFindPayloadType(const QelUnordered_QelMediaCodec__QelInt* payloadTypeByCodec,
                                                 const QelMediaCodec* codec);
// "96: H264/90000/1; 97: ulpfec/90000/1", or "[none]". False when appending fails.
QelBool QelMediaDescriptionAppendPayloadFormatsToString(const QelMediaDescription* description, QelString* string);

// Other members.
QelMediaComponent* QelMediaDescriptionFindComponent(QelMediaDescription* description, QelMediaComponentKind kind);
// Gives every component without addresses a copy of these. False when a
// copy fails.
QelBool QelMediaDescriptionSetDefaultAddresses(QelMediaDescription* description,
                                               const QelVector_QelTransportAddress* addresses);
// Exact (byte for byte) matches; null while the list is not set.
const QelMediaExtensionHeader* QelMediaDescriptionFindExtensionHeader(const QelMediaDescription* description,
                                                                      const QelString* uri);
const QelMediaFeedback* QelMediaDescriptionFindFeedback(const QelMediaDescription* description, const QelString* type);
// Assigns into the existing key set or creates one as a copy. False without memory.
QelBool QelMediaDescriptionSetSrtp(QelMediaDescription* description, const QelMediaSrtp* srtp);

// Accessors. The getters of optional members return null while unset.
QelAllocator* QelMediaDescriptionGetAllocator(const QelMediaDescription* description);
const char* QelMediaDescriptionGetMediaTypeName(const QelMediaDescription* description);
const char* QelMediaDescriptionGetIceUfrag(const QelMediaDescription* description);
const char* QelMediaDescriptionGetIcePassword(const QelMediaDescription* description);
QelBool QelMediaDescriptionSetIceUfrag(QelMediaDescription* description, const char* ufrag);
QelBool QelMediaDescriptionSetIcePassword(QelMediaDescription* description, const char* password);
QelBool QelMediaDescriptionSetIceLite(QelMediaDescription* description, QelBool iceLite);
const QelVector_QelMediaExtensionHeader* QelMediaDescriptionGetExtensionHeaders(const QelMediaDescription* description);
QelBool QelMediaDescriptionSetExtensionHeaders(QelMediaDescription* description,
                                               const QelVector_QelMediaExtensionHeader* headers);
const QelVector_QelMediaFeedback* QelMediaDescriptionGetFeedback(const QelMediaDescription* description);
QelBool QelMediaDescriptionSetFeedback(QelMediaDescription* description, const QelVector_QelMediaFeedback* feedback);
const QelUnordered_QelInt__QelMediaCodec* QelMediaDescriptionGetCodecByPayloadType(
    const QelMediaDescription* description);
QelBool QelMediaDescriptionHasPayloadFormats(const QelMediaDescription* description);
QelBool QelMediaDescriptionGetExtensionHeadersEnabled(const QelMediaDescription* description);
QelBool QelMediaDescriptionGetRtcpMux(const QelMediaDescription* description);
