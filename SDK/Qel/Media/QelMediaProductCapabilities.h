// What the product offers and accepts on top of plain RTP: its own header
// extensions, its RTCP feedback kinds, and the bookkeeping of dynamic payload
// types (96 to 127) while numbering a connection's codecs.
#pragma once

#include "Media/QelMediaDescription.h"

// The product's application domain, the "app" parameter of its bandwidth
// feedback kinds.
constexpr const char* QEL_MEDIA_PRODUCT_DOMAIN = "zoket.com";

// When the description allows header extensions, its list becomes the five
// product extensions (TFRC 6, session sequence 7, energy 8, selected-source
// identifier 9 and generation 10, send-receive). True also when nothing was
// done; false without memory.
QelBool QelMediaDescriptionAddProductExtensions(QelMediaDescription* description, QelAllocator* allocator);
// Appends the three extensions an answer may keep (TFRC, session sequence,
// energy; ids 6 to 8, send-receive). False without memory.
QelBool QelVector_QelMediaExtensionHeaderAddAnswerable(QelVector_QelMediaExtensionHeader* list);
// The answer's list becomes the offered entries that are answerable (URIs
// compared ASCII case folded), facing the offerer; empty without an offered
// list. False without memory.
QelBool QelMediaDescriptionAnswerExtensions(QelMediaDescription* answer, const QelMediaDescription* offer);

// For AVPF only: session-level "abafb" and "albr", and "nack" and "ccm fir" on
// every video codec that supports them (the codec bodies are shared, so every
// holder sees them). True.
QelBool QelMediaDescriptionAddProductFeedback(QelMediaDescription* description, QelAllocator* allocator);
// Appends "abafb" and "albr" with their "app" parameter for AVPF; nothing
// otherwise. False without memory.
QelBool QelVector_QelMediaFeedbackAddBandwidthKinds(QelMediaProfile profile, QelVector_QelMediaFeedback* list);
// Appends "nack" and "ccm fir" for the codecs that take them (names ASCII
// case folded); nothing otherwise. False without memory.
QelBool QelVector_QelMediaFeedbackAddCodecKinds(const char* codecName, QelVector_QelMediaFeedback* list);
// Each answer codec Equal to an offered one keeps the offered feedback kinds
// the product supports for it; the answer's session-level list keeps the
// offered bandwidth kinds (present, maybe empty). False without memory, with
// the lists replaced so far kept.
QelBool QelMediaDescriptionAnswerFeedback(QelMediaDescription* answer, const QelMediaDescription* offer);
// 2 when the session-level list names "albr" before any "abafb"; 1 otherwise.
QelInt QelMediaDescriptionGetBandwidthFeedbackKind(const QelMediaDescription* description);

// The lowest dynamic payload type whose bit (type - 96) is clear, or -1.
QelInt QelMediaConnectionFirstFreePayloadType_(QelUint usedDynamicTypes);
// Marks a dynamic type used; other types are left alone. Returns the type.
QelInt QelMediaConnectionUsePayloadType_(QelUint* usedDynamicTypes, QelInt payloadType);
