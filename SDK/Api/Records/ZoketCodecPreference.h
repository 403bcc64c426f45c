// The endpoint's codec preference entries: a video or audio codec
// description binding an encoding name to the encoder and decoder plug-ins
// that implement it, with its clock or format figures. Descriptions are
// read-only once built and held through shared handles, so copying a
// preference list shares the descriptions; the last handle released
// destroys one.
#pragma once

#include "Os/QelSharedPtrInline.h"
#include "Os/QelString.h"
#include "Os/QelStringPair.h"
#include "Os/QelVector.h"

// The plug-ins' class tables; the records carry them, never call them.
struct QelEncoderPlugInFunctions;
struct QelDecoderPlugInFunctions;

struct ZoketVideoCodecImpl {
  QelBool constructed;  // set last; the deleter destroys members only when set
  QelAllocator* allocator;
  QelString name;
  const QelEncoderPlugInFunctions* encoderClass;
  void* encoderContext;
  const QelDecoderPlugInFunctions* decoderClass;
  void* decoderContext;
  QelVector_QelPair_QelString__QelString parameters;  // format parameters, in order
  QelInt clockRate;
  QelString id;
  QelString description;
};

QEL_SHAREDPTR_DECLARE(ZoketVideoCodecImpl)
typedef QelSharedPtr_ZoketVideoCodecImpl ZoketVideoCodec;

struct ZoketAudioCodecImpl;
QEL_SHAREDPTR_DECLARE(ZoketAudioCodecImpl)
typedef QelSharedPtr_ZoketAudioCodecImpl ZoketAudioCodec;

struct ZoketAudioCodecImpl {
  QelBool constructed;
  QelAllocator* allocator;
  QelString name;
  const QelEncoderPlugInFunctions* encoderClass;
  void* encoderContext;
  const QelDecoderPlugInFunctions* decoderClass;
  void* decoderContext;
  QelBool hasRedundancyCodec;
  ZoketAudioCodec redundancyCodec;  // the "RED" codec carrying this one, one use held
  QelInt sampleRate;
  QelInt channelCount;
  QelString id;           // name_rate_channels_ and "RED" with a redundancy codec
  QelString description;  // "name rateHz channelsch " and "with RED" with a redundancy codec
};

// Wrap a record whose constructed flag is clear in a new handle whose deleter
// is the record's default one; null when the count block is refused (the
// record then stays the caller's).
ZoketVideoCodec* QelSharedPtr_ZoketVideoCodecImplConstructFromImpl(ZoketVideoCodec* codec, ZoketVideoCodecImpl* impl,
                                                                   QelAllocator* allocator);
ZoketAudioCodec* QelSharedPtr_ZoketAudioCodecImplConstructFromImpl(ZoketAudioCodec* codec, ZoketAudioCodecImpl* impl,
                                                                   QelAllocator* allocator);

// Fill a record in field order and set its flag last; false (with nothing
// left built) when memory is refused. The parameters are copied with their
// own allocator; a redundancy codec, when given, gains a use.
QelBool ZoketVideoCodecImplConstruct(ZoketVideoCodecImpl* impl, const char* name,
                                     const QelEncoderPlugInFunctions* encoderClass, void* encoderContext,
                                     const QelDecoderPlugInFunctions* decoderClass, void* decoderContext,
                                     const QelVector_QelPair_QelString__QelString* parameters, QelInt clockRate,
                                     QelAllocator* allocator);
QelBool ZoketAudioCodecImplConstruct(ZoketAudioCodecImpl* impl, const char* name,
                                     const QelEncoderPlugInFunctions* encoderClass, void* encoderContext,
                                     const QelDecoderPlugInFunctions* decoderClass, void* decoderContext,
                                     QelInt sampleRate, QelInt channelCount, const ZoketAudioCodec* redundancyCodec,
                                     QelAllocator* allocator);
// Destroy the members of a record whose flag is set; nothing otherwise.
void ZoketVideoCodecImplDestruct(ZoketVideoCodecImpl* impl);
void ZoketAudioCodecImplDestruct(ZoketAudioCodecImpl* impl);

// A new description behind a new handle; null, with nothing left allocated,
// when memory is refused.
ZoketVideoCodec* ZoketVideoCodecConstruct(ZoketVideoCodec* codec, const char* name,
                                          const QelEncoderPlugInFunctions* encoderClass, void* encoderContext,
                                          const QelDecoderPlugInFunctions* decoderClass, void* decoderContext,
                                          const QelVector_QelPair_QelString__QelString* parameters, QelInt clockRate,
                                          QelAllocator* allocator);
ZoketAudioCodec* ZoketAudioCodecConstruct(ZoketAudioCodec* codec, const char* name,
                                          const QelEncoderPlugInFunctions* encoderClass, void* encoderContext,
                                          const QelDecoderPlugInFunctions* decoderClass, void* decoderContext,
                                          QelInt sampleRate, QelInt channelCount,
                                          const ZoketAudioCodec* redundancyCodec, QelAllocator* allocator);
inline void ZoketVideoCodecDestruct(ZoketVideoCodec* codec) { QelSharedPtr_ZoketVideoCodecImplDestruct(codec); }
inline void ZoketAudioCodecDestruct(ZoketAudioCodec* codec) { QelSharedPtr_ZoketAudioCodecImplDestruct(codec); }

// Accessors of a handle that holds a record.
const char* ZoketVideoCodecGetName(const ZoketVideoCodec* codec);
const QelEncoderPlugInFunctions* ZoketVideoCodecGetEncoderClass(const ZoketVideoCodec* codec);
void* ZoketVideoCodecGetEncoderContext(const ZoketVideoCodec* codec);
const QelDecoderPlugInFunctions* ZoketVideoCodecGetDecoderClass(const ZoketVideoCodec* codec);
void* ZoketVideoCodecGetDecoderContext(const ZoketVideoCodec* codec);
const QelString* ZoketVideoCodecGetId(const ZoketVideoCodec* codec);
const QelString* ZoketVideoCodecGetDescription(const ZoketVideoCodec* codec);
QelInt ZoketVideoCodecGetClockRate(const ZoketVideoCodec* codec);
// Assigns the parameters to `parameters`, which keeps its allocator.
QelBool ZoketVideoCodecGetParameters(const ZoketVideoCodec* codec, QelVector_QelPair_QelString__QelString* parameters);

const char* ZoketAudioCodecGetName(const ZoketAudioCodec* codec);
const QelEncoderPlugInFunctions* ZoketAudioCodecGetEncoderClass(const ZoketAudioCodec* codec);
void* ZoketAudioCodecGetEncoderContext(const ZoketAudioCodec* codec);
const QelDecoderPlugInFunctions* ZoketAudioCodecGetDecoderClass(const ZoketAudioCodec* codec);
void* ZoketAudioCodecGetDecoderContext(const ZoketAudioCodec* codec);
const QelString* ZoketAudioCodecGetId(const ZoketAudioCodec* codec);
const QelString* ZoketAudioCodecGetDescription(const ZoketAudioCodec* codec);
QelInt ZoketAudioCodecGetSampleRate(const ZoketAudioCodec* codec);
QelInt ZoketAudioCodecGetNumberOfChannels(const ZoketAudioCodec* codec);
// The handle inside the record, valid as long as the record; null without one.
const ZoketAudioCodec* ZoketAudioCodecGetRedundancyCodec(const ZoketAudioCodec* codec);

// Preference lists: copies share the descriptions.
QEL_VECTOR_DECLARE(ZoketVideoCodec)
QEL_VECTOR_DECLARE(ZoketAudioCodec)
