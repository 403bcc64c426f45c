// Media sources (cameras, microphones, shared screens with their SSRCs) as
// the source elements of a Jingle RTP description, one at a time.
#pragma once

#include "Model/QelSourceDescription.h"
#include "Xmpp/Bindings/QelJingleRtp.h"
#include "Xmpp/Bindings/QelJingleSource.h"

// The primary SSRC and, when there is one, the second, each as a signed
// decimal (peers that keep SSRCs in signed 32 bits read them back alike);
// parameters in order, rc when the remote-control block has a name, dyn
// only when the source is not dynamic. Null without memory.
QelJingleSource* QelJingleSourceConstructFromGeneric(QelJingleSource* source,
                                                     const QelSourceDescription* sourceDescription,
                                                     QelAllocator* allocator);
// Null, nothing built, when content names no source type (case ignored) or
// an ssrc id is no 32-bit number (a leading "-" wraps, "-1" is 4294967295).
// A source without ssrc keeps SSRC 0, the value of a source whose SSRC is
// not known yet. Parameters or rc that cannot be copied are left out.
QelSourceDescription* QelSourceDescriptionConstructFromJingle(QelSourceDescription* sourceDescription,
                                                              const QelJingleSource* source, QelAllocator* allocator);

// A parameter's name and value ("" when absent) in the allocator given;
// null, nothing built, without memory.
QelPair_QelString__QelString* QelPair_QelString__QelStringConstructFromJingle(
    QelPair_QelString__QelString* pair, const QelJingleParameterElementType* parameter, QelAllocator* allocator);
QelPair_QelString__QelString* QelPair_QelString__QelStringConstructFromJingle(
    QelPair_QelString__QelString* pair, const QelJingleRtpParameterElementType* parameter, QelAllocator* allocator);

// An SSRC as sources and peers write it: decimal, optionally negative.
QelBool QelJingleSsrcRead(const char* text, QelUint* ssrc);
