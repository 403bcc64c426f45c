// The translation between session descriptions and the capabilities SCIP
// sessions carry as offers and answers: the document, its media lines and
// their payload formats, RTCP feedback and RTP header extensions. The
// transport side of a media line is in QelVeruTransportTranslation.h. Every
// function is pure: results come from the given allocator and nothing else
// changes. Within a list, an element that does not translate is left out.
#pragma once

#include "Session/QelSessionDescription.h"
#include "Session/QelVeruTransportTranslation.h"

// Null only when memory runs out. Sources are always marked present.
QelSessionDescription* QelSessionDescriptionConstructFromVeru(QelSessionDescription* description,
                                                              const QelVeruCapabilities* capabilities,
                                                              QelTransportManager* transports, QelAllocator* allocator);
QelVeruCapabilities* QelVeruCapabilitiesConstructFromGeneric(QelVeruCapabilities* capabilities,
                                                             const QelSessionDescription* description,
                                                             QelAllocator* allocator);

// Null for a media line whose type is not usable, and without memory.
QelMediaDescription* QelMediaDescriptionConstructFromVeru(QelMediaDescription* media,
                                                          const QelVeruConnection* connection,
                                                          QelTransportManager* transports, QelAllocator* allocator);
// Null when the SRTP keys cannot be written, and without memory.
QelVeruConnection* QelVeruConnectionConstructFromGeneric(QelVeruConnection* connection,
                                                         const QelMediaDescription* media, QelAllocator* allocator);

// Constructs the list: one entry per payload format that translates, the
// formats that "red" and "rtx" carry resolved within the list. Null, with
// nothing constructed, without memory.
QelVector_QelPayloadFormat* QelPayloadFormatsConstructFromVeru(QelVector_QelPayloadFormat* formats,
                                                               QelMediaType payloadMediaType,
                                                               const QelVector_QelVeruMedia* media,
                                                               QelAllocator* allocator);
// The payload type goes to `payloadType`. Null for an unknown media-type
// name and without memory.
QelMediaCodec* QelMediaCodecConstructFromVeru(QelMediaCodec* codec, QelMediaType defaultMediaType,
                                              const QelVeruMedia* media, QelInt* payloadType, QelAllocator* allocator);
// Gives the codec the formats that the media's bindings and associated
// payload type name in the table.
void ExtractMediaProperties(QelMediaCodec* codec, const QelUnordered_QelInt__QelMediaCodec* table,
                            const QelVeruMedia* media, QelAllocator* allocator);
// Appends one entry per format to `media` (constructed by the caller);
// returns how many were appended.
QelSizeT QelVeruMediaListConstructFromGeneric(const QelVector_QelPayloadFormat* formats,
                                              const QelMediaDescription* description, QelVector_QelVeruMedia* media,
                                              QelAllocator* allocator);
QelVeruMedia* QelVeruMediaConstructFromGeneric(QelVeruMedia* media, const QelMediaCodec* codec,
                                               const QelMediaDescription* description, QelInt payloadType,
                                               QelAllocator* allocator);

QelMediaFeedback* QelMediaFeedbackConstructFromVeru(QelMediaFeedback* feedback, const QelVeruFeedbackMessage* veru,
                                                    QelAllocator* allocator);
QelVeruFeedbackMessage* QelVeruFeedbackMessageConstructFromGeneric(QelVeruFeedbackMessage* veru,
                                                                   const QelMediaFeedback* feedback,
                                                                   QelAllocator* allocator);
// A header extension read without a direction is inactive.
QelMediaExtensionHeader* QelMediaExtensionHeaderConstructFromVeru(QelMediaExtensionHeader* header,
                                                                  const QelVeruRtpExtensionHeader* veru,
                                                                  QelAllocator* allocator);
QelVeruRtpExtensionHeader* QelVeruRtpExtensionHeaderConstructFromGeneric(QelVeruRtpExtensionHeader* veru,
                                                                         const QelMediaExtensionHeader* header,
                                                                         QelAllocator* allocator);

QelVeruDirection QelVeruDirectionFromGeneric(QelMediaDirection direction);
QelMediaDirection QelVeruDirectionToGeneric(QelVeruDirection direction);
