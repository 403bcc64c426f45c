// Payload types with their parameters and RTCP feedback, and RTP header
// extensions, between a Jingle RTP description and a media description.
#pragma once

#include "Media/QelMediaDescription.h"
#include "Xmpp/Bindings/QelJingleRtp.h"
#include "Xmpp/Bindings/QelJingleRtpFeedback.h"
#include "Xmpp/Bindings/QelJingleRtpHdrExt.h"

// One payload-type: the codec's parameters, then "apt" for an "rtx" codec
// and "bindings" for a "red" one, each naming the carried formats by their
// numbers in the list (a carried format missing from the list is left
// out). Feedback types "type subtype" are written as type and subtype.
QelJingleRtpPayloadElementType* QelJingleRtpPayloadElementTypeConstructFromGeneric(
    QelJingleRtpPayloadElementType* payloadType, const QelUnordered_QelInt__QelMediaCodec* payloadTypeList,
    const QelMediaCodec* codec, QelInt number, QelAllocator* allocator);
// Appends one payload-type per format; false when one cannot be built or
// appended.
QelBool QelVector_QelJingleRtpPayloadElementTypeConstructFromGeneric(
    const QelVector_QelPayloadFormat* payloadFormats, QelVector_QelJingleRtpPayloadElementType* payloadTypes,
    const QelUnordered_QelInt__QelMediaCodec* payloadTypeList, QelAllocator* allocator);
QelJingleRtpHdrExtRtpHdrext* QelJingleRtpHdrExtRtpHdrextConstructFromGeneric(QelJingleRtpHdrExtRtpHdrext* hdrext,
                                                                             const QelMediaExtensionHeader* extension,
                                                                             QelAllocator* allocator);
// The feedback type of an rtcp-fb: "type", or "type subtype".
QelJingleRtpFeedbackRtcpFb* QelJingleRtpFeedbackRtcpFbConstructFromGeneric(QelJingleRtpFeedbackRtcpFb* feedback,
                                                                           const QelMediaFeedback* entry,
                                                                           QelAllocator* allocator);
QelMediaFeedback* QelMediaFeedbackConstructFromJingle(QelMediaFeedback* entry,
                                                      const QelJingleRtpFeedbackRtcpFb* feedback,
                                                      QelAllocator* allocator);

// One codec of the media kind (0 audio ... 4 text, its media type) with its
// name, clock rate, channels and feedback; the number is stored through
// `number`. Null without memory or without an id.
QelMediaCodec* QelMediaCodecConstructFromJingle(QelMediaCodec* codec, QelMediaType mediaKind, QelInt* number,
                                                const QelJingleRtpPayloadElementType* payloadType,
                                                QelAllocator* allocator);
// The payload types of a description as formats, in document order. "apt"
// and "bindings" (of any codec) name the formats a codec carries, also ones
// later in the document; one that names the codec itself, closes a loop or
// nests formats more than two deep is ignored, since carried formats are
// shared and compared by walking them. The vector is constructed here.
// Null without memory.
QelVector_QelPayloadFormat* QelVector_QelPayloadFormatConstructFromJingle(QelVector_QelPayloadFormat* payloadFormats,
                                                                          QelMediaType mediaKind,
                                                                          const QelJingleRtpDescription* description,
                                                                          QelAllocator* allocator);
// Direction inactive unless senders says otherwise.
QelMediaExtensionHeader* QelMediaExtensionHeaderConstructFromJingle(QelMediaExtensionHeader* extension,
                                                                    const QelJingleRtpHdrExtRtpHdrext* hdrext,
                                                                    QelAllocator* allocator);
