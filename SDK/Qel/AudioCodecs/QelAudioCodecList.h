// The audio codecs the client offers, in order of preference, and the plug-in
// tables registered under each encoding name. An entry with RED also offers
// "RED" at its clock rate, carrying the codec itself twice.
#pragma once

#include "CodecPlugIn/QelCodecPlugIn.h"
#include "Os/QelString.h"

struct QelAudioCodecListEntry {
  const char* name;
  QelUint clockRate;
  QelUint channels;
  QelBool withRed;
};

// The entries, in order; their number in *count.
const QelAudioCodecListEntry* QelAudioCodecListGet(QelSizeT* count);
// Construct in `text` "OPUS 48000Hz 2ch ", "SPEEX 32000Hz 1ch with RED"; null
// when refused.
QelString* QelAudioCodecListEntryDescribe(const QelAudioCodecListEntry* entry, QelString* text,
                                          QelAllocator* allocator);
// "OPUS_48000_2_", "SPEEX_32000_1_RED".
QelString* QelAudioCodecListEntryId(const QelAudioCodecListEntry* entry, QelString* text, QelAllocator* allocator);
// The entry's own codec, and for an entry with RED the "RED" codec carrying it
// twice; null when memory runs out, nothing left behind.
QelMediaCodec* QelAudioCodecListEntryMakeCodec(const QelAudioCodecListEntry* entry, QelMediaCodec* codec,
                                               QelAllocator* allocator);
QelMediaCodec* QelAudioCodecListEntryMakeRedCodec(const QelAudioCodecListEntry* entry, QelMediaCodec* codec,
                                                  QelAllocator* allocator);
// The tables registered under an encoding name ("OPUS", "SPEEX", "RED",
// "PCMU"), matched without regard to case; null for any other.
const QelEncoderPlugInFunctions* QelAudioCodecFindEncoderFunctions(const char* name);
const QelDecoderPlugInFunctions* QelAudioCodecFindDecoderFunctions(const char* name);
