#include "AudioCodecs/QelAudioCodecList.h"

#include "AudioCodecs/QelOpusDecoderPlugIn.h"
#include "AudioCodecs/QelOpusEncoderPlugIn.h"
#include "AudioCodecs/QelPcmuPlugIns.h"
#include "AudioCodecs/QelRedPlugIns.h"
#include "AudioCodecs/QelSpeexDecoderPlugIn.h"
#include "AudioCodecs/QelSpeexEncoderPlugIn.h"

#include <strings.h>
#include <iterator>

namespace {

constexpr QelAudioCodecListEntry kAudioCodecList[] = {
    {"OPUS", 48000, 2, false}, {"OPUS", 48000, 1, false},  {"SPEEX", 32000, 1, true}, {"SPEEX", 32000, 1, false},
    {"SPEEX", 16000, 1, true}, {"SPEEX", 16000, 1, false}, {"PCMU", 8000, 1, false},
};

struct AudioCodecListTables {
  const char* name;
  const QelEncoderPlugInFunctions* (*encoder)(void);
  const QelDecoderPlugInFunctions* (*decoder)(void);
};

constexpr AudioCodecListTables kAudioCodecTables[] = {
    {"OPUS", QelOpusEncoderPlugInGetFunctions, QelOpusDecoderPlugInGetFunctions},
    {"SPEEX", QelSpeexEncoderPlugInGetFunctions, QelSpeexDecoderPlugInGetFunctions},
    {"RED", QelRedEncoderPlugInGetFunctions, QelRedDecoderPlugInGetFunctions},
    {"PCMU", QelPcmuEncoderPlugInGetFunctions, QelPcmuDecoderPlugInGetFunctions},
};

const AudioCodecListTables* AudioCodecListFind(const char* name) {
  for (const AudioCodecListTables& tables : kAudioCodecTables)
    if (name != nullptr && strcasecmp(tables.name, name) == 0) return &tables;
  return nullptr;
}

QelMediaCodec* AudioCodecListMake(QelMediaCodec* codec, const char* name, QelUint clockRate, QelUint channels,
                                  QelAllocator* allocator) {
  if (QelMediaCodecCreate(codec, QEL_MEDIATYPE_Audio, name, allocator) == nullptr) return nullptr;
  codec->object->clockRate = clockRate;
  codec->object->channels = channels;
  return codec;
}

}  // namespace

const QelAudioCodecListEntry* QelAudioCodecListGet(QelSizeT* count) {
  *count = std::size(kAudioCodecList);
  return kAudioCodecList;
}

QelString* QelAudioCodecListEntryDescribe(const QelAudioCodecListEntry* entry, QelString* text,
                                          QelAllocator* allocator) {
  return QelStringConstructFormat(text, allocator, "%s %dHz %dch %s", entry->name, static_cast<int>(entry->clockRate),
                                  static_cast<int>(entry->channels), entry->withRed ? "with RED" : "");
}

QelString* QelAudioCodecListEntryId(const QelAudioCodecListEntry* entry, QelString* text, QelAllocator* allocator) {
  return QelStringConstructFormat(text, allocator, "%s_%d_%d_%s", entry->name, static_cast<int>(entry->clockRate),
                                  static_cast<int>(entry->channels), entry->withRed ? "RED" : "");
}

QelMediaCodec* QelAudioCodecListEntryMakeCodec(const QelAudioCodecListEntry* entry, QelMediaCodec* codec,
                                               QelAllocator* allocator) {
  return AudioCodecListMake(codec, entry->name, entry->clockRate, entry->channels, allocator);
}

QelMediaCodec* QelAudioCodecListEntryMakeRedCodec(const QelAudioCodecListEntry* entry, QelMediaCodec* codec,
                                                  QelAllocator* allocator) {
  QelMediaCodec carried;
  if (QelAudioCodecListEntryMakeCodec(entry, &carried, allocator) == nullptr) return nullptr;
  QelMediaCodec* made = AudioCodecListMake(codec, "RED", entry->clockRate, entry->channels, allocator);
  if (made != nullptr && (!QelVector_QelMediaCodecPushBack(&codec->object->subFormats, &carried) ||
                          !QelVector_QelMediaCodecPushBack(&codec->object->subFormats, &carried))) {
    QelMediaCodecDestruct(codec);
    made = nullptr;
  }
  QelMediaCodecDestruct(&carried);
  return made;
}

const QelEncoderPlugInFunctions* QelAudioCodecFindEncoderFunctions(const char* name) {
  const AudioCodecListTables* tables = AudioCodecListFind(name);
  return tables == nullptr ? nullptr : tables->encoder();
}

const QelDecoderPlugInFunctions* QelAudioCodecFindDecoderFunctions(const char* name) {
  const AudioCodecListTables* tables = AudioCodecListFind(name);
  return tables == nullptr ? nullptr : tables->decoder();
}
