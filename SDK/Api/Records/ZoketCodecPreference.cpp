#include "Api/Records/ZoketCodecPreference.h"

#include "Os/QelSharedPtrTraits.h"
#include "Os/QelVectorDefine.h"

namespace {

// The default deleters: members only when the record was completed.
void CodecPreferenceDeleteVideo(ZoketVideoCodecImpl* impl, QelAllocator* allocator) {
  ZoketVideoCodecImplDestruct(impl);
  QelAllocatorDeallocate(allocator, impl, sizeof *impl);
}

void CodecPreferenceDeleteAudio(ZoketAudioCodecImpl* impl, QelAllocator* allocator) {
  ZoketAudioCodecImplDestruct(impl);
  QelAllocatorDeallocate(allocator, impl, sizeof *impl);
}

// The name and its two texts; false, with none of the three left, when refused.
template <class Impl>
bool CodecPreferenceTexts(Impl* impl, const char* name, const char* idFormat, const char* descriptionFormat,
                          QelInt rate, QelInt channels, bool red, QelAllocator* allocator) {
  if (QelStringConstructCStr(&impl->name, name, allocator) == nullptr) return false;
  if (QelStringConstructFormat(&impl->id, allocator, idFormat, name, rate, channels, red ? "RED" : "") != nullptr) {
    if (QelStringConstructFormat(&impl->description, allocator, descriptionFormat, name, rate, channels,
                                 red ? "with RED" : "") != nullptr)
      return true;
    QelStringDestruct(&impl->id);
  }
  QelStringDestruct(&impl->name);
  return false;
}

// Steps 1 to 3 of building a described record behind a handle.
template <class Handle, class Impl, class Fill>
Handle* CodecPreferenceConstruct(Handle* codec, QelAllocator* allocator, Handle* (*wrap)(Handle*, Impl*, QelAllocator*),
                                 void (*release)(Handle*), Fill fill) {
  auto* impl = static_cast<Impl*>(QelAllocatorAllocate(allocator, sizeof(Impl)));
  if (impl == nullptr) return nullptr;
  impl->constructed = false;
  if (wrap(codec, impl, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, impl, sizeof(Impl));
    return nullptr;
  }
  if (fill(impl)) return codec;
  // The deleter finds the flag clear and only returns the memory.
  release(codec);
  return nullptr;
}

}  // namespace

ZoketVideoCodec* QelSharedPtr_ZoketVideoCodecImplConstructFromImpl(ZoketVideoCodec* codec, ZoketVideoCodecImpl* impl,
                                                                   QelAllocator* allocator) {
  return QelSharedPtr_ZoketVideoCodecImplConstruct(codec, impl, CodecPreferenceDeleteVideo, allocator);
}

ZoketAudioCodec* QelSharedPtr_ZoketAudioCodecImplConstructFromImpl(ZoketAudioCodec* codec, ZoketAudioCodecImpl* impl,
                                                                   QelAllocator* allocator) {
  return QelSharedPtr_ZoketAudioCodecImplConstruct(codec, impl, CodecPreferenceDeleteAudio, allocator);
}

QelBool ZoketVideoCodecImplConstruct(ZoketVideoCodecImpl* impl, const char* name,
                                     const QelEncoderPlugInFunctions* encoderClass, void* encoderContext,
                                     const QelDecoderPlugInFunctions* decoderClass, void* decoderContext,
                                     const QelVector_QelPair_QelString__QelString* parameters, QelInt clockRate,
                                     QelAllocator* allocator) {
  impl->allocator = allocator;
  if (QelVector_QelPair_QelString__QelStringConstructCopy(&impl->parameters, parameters) == nullptr) return false;
  // A video codec's id and description are its name.
  if (!CodecPreferenceTexts(impl, name, "%s", "%s", 0, 0, false, allocator)) {
    QelVector_QelPair_QelString__QelStringDestruct(&impl->parameters);
    return false;
  }
  impl->encoderClass = encoderClass;
  impl->encoderContext = encoderContext;
  impl->decoderClass = decoderClass;
  impl->decoderContext = decoderContext;
  impl->clockRate = clockRate;
  impl->constructed = true;
  return true;
}

QelBool ZoketAudioCodecImplConstruct(ZoketAudioCodecImpl* impl, const char* name,
                                     const QelEncoderPlugInFunctions* encoderClass, void* encoderContext,
                                     const QelDecoderPlugInFunctions* decoderClass, void* decoderContext,
                                     QelInt sampleRate, QelInt channelCount, const ZoketAudioCodec* redundancyCodec,
                                     QelAllocator* allocator) {
  impl->allocator = allocator;
  const bool red = redundancyCodec != nullptr;
  if (!CodecPreferenceTexts(impl, name, "%s_%d_%d_%s", "%s %dHz %dch %s", sampleRate, channelCount, red, allocator))
    return false;
  impl->encoderClass = encoderClass;
  impl->encoderContext = encoderContext;
  impl->decoderClass = decoderClass;
  impl->decoderContext = decoderContext;
  impl->hasRedundancyCodec = red;
  if (red) QelSharedPtr_ZoketAudioCodecImplConstructCopy(&impl->redundancyCodec, redundancyCodec);
  impl->sampleRate = sampleRate;
  impl->channelCount = channelCount;
  impl->constructed = true;
  return true;
}

void ZoketVideoCodecImplDestruct(ZoketVideoCodecImpl* impl) {
  if (!impl->constructed) return;
  QelStringDestruct(&impl->description);
  QelStringDestruct(&impl->id);
  QelVector_QelPair_QelString__QelStringDestruct(&impl->parameters);
  QelStringDestruct(&impl->name);
  impl->constructed = false;
}

void ZoketAudioCodecImplDestruct(ZoketAudioCodecImpl* impl) {
  if (!impl->constructed) return;
  QelStringDestruct(&impl->description);
  QelStringDestruct(&impl->id);
  if (impl->hasRedundancyCodec) QelSharedPtr_ZoketAudioCodecImplDestruct(&impl->redundancyCodec);
  QelStringDestruct(&impl->name);
  impl->constructed = false;
}

ZoketVideoCodec* ZoketVideoCodecConstruct(ZoketVideoCodec* codec, const char* name,
                                          const QelEncoderPlugInFunctions* encoderClass, void* encoderContext,
                                          const QelDecoderPlugInFunctions* decoderClass, void* decoderContext,
                                          const QelVector_QelPair_QelString__QelString* parameters, QelInt clockRate,
                                          QelAllocator* allocator) {
  return CodecPreferenceConstruct(codec, allocator, QelSharedPtr_ZoketVideoCodecImplConstructFromImpl,
                                  QelSharedPtr_ZoketVideoCodecImplDestruct, [&](ZoketVideoCodecImpl* impl) {
                                    return ZoketVideoCodecImplConstruct(impl, name, encoderClass, encoderContext,
                                                                        decoderClass, decoderContext, parameters,
                                                                        clockRate, allocator);
                                  });
}

ZoketAudioCodec* ZoketAudioCodecConstruct(ZoketAudioCodec* codec, const char* name,
                                          const QelEncoderPlugInFunctions* encoderClass, void* encoderContext,
                                          const QelDecoderPlugInFunctions* decoderClass, void* decoderContext,
                                          QelInt sampleRate, QelInt channelCount,
                                          const ZoketAudioCodec* redundancyCodec, QelAllocator* allocator) {
  return CodecPreferenceConstruct(codec, allocator, QelSharedPtr_ZoketAudioCodecImplConstructFromImpl,
                                  QelSharedPtr_ZoketAudioCodecImplDestruct, [&](ZoketAudioCodecImpl* impl) {
                                    return ZoketAudioCodecImplConstruct(impl, name, encoderClass, encoderContext,
                                                                        decoderClass, decoderContext, sampleRate,
                                                                        channelCount, redundancyCodec, allocator);
                                  });
}

const char* ZoketVideoCodecGetName(const ZoketVideoCodec* codec) { return QelStringCStr(&codec->object->name); }
const QelEncoderPlugInFunctions* ZoketVideoCodecGetEncoderClass(const ZoketVideoCodec* codec) {
  return codec->object->encoderClass;
}
void* ZoketVideoCodecGetEncoderContext(const ZoketVideoCodec* codec) { return codec->object->encoderContext; }
const QelDecoderPlugInFunctions* ZoketVideoCodecGetDecoderClass(const ZoketVideoCodec* codec) {
  return codec->object->decoderClass;
}
void* ZoketVideoCodecGetDecoderContext(const ZoketVideoCodec* codec) { return codec->object->decoderContext; }
const QelString* ZoketVideoCodecGetId(const ZoketVideoCodec* codec) { return &codec->object->id; }
const QelString* ZoketVideoCodecGetDescription(const ZoketVideoCodec* codec) { return &codec->object->description; }
QelInt ZoketVideoCodecGetClockRate(const ZoketVideoCodec* codec) { return codec->object->clockRate; }
QelBool ZoketVideoCodecGetParameters(const ZoketVideoCodec* codec, QelVector_QelPair_QelString__QelString* parameters) {
  return QelVector_QelPair_QelString__QelStringAssign(parameters, &codec->object->parameters) != nullptr;
}

const char* ZoketAudioCodecGetName(const ZoketAudioCodec* codec) { return QelStringCStr(&codec->object->name); }
const QelEncoderPlugInFunctions* ZoketAudioCodecGetEncoderClass(const ZoketAudioCodec* codec) {
  return codec->object->encoderClass;
}
void* ZoketAudioCodecGetEncoderContext(const ZoketAudioCodec* codec) { return codec->object->encoderContext; }
const QelDecoderPlugInFunctions* ZoketAudioCodecGetDecoderClass(const ZoketAudioCodec* codec) {
  return codec->object->decoderClass;
}
void* ZoketAudioCodecGetDecoderContext(const ZoketAudioCodec* codec) { return codec->object->decoderContext; }
const QelString* ZoketAudioCodecGetId(const ZoketAudioCodec* codec) { return &codec->object->id; }
const QelString* ZoketAudioCodecGetDescription(const ZoketAudioCodec* codec) { return &codec->object->description; }
QelInt ZoketAudioCodecGetSampleRate(const ZoketAudioCodec* codec) { return codec->object->sampleRate; }
QelInt ZoketAudioCodecGetNumberOfChannels(const ZoketAudioCodec* codec) { return codec->object->channelCount; }
const ZoketAudioCodec* ZoketAudioCodecGetRedundancyCodec(const ZoketAudioCodec* codec) {
  return codec->object->hasRedundancyCodec ? &codec->object->redundancyCodec : nullptr;
}

QEL_SHAREDPTR_ELEMENT(ZoketVideoCodecImpl)
QEL_SHAREDPTR_ELEMENT(ZoketAudioCodecImpl)
QEL_VECTOR_DEFINE(ZoketVideoCodec)
QEL_VECTOR_DEFINE(ZoketAudioCodec)
