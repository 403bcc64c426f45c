// The codecs a client user can send and receive: under each encoding name,
// the encoder and decoder plug-in tables with a context word each, handed to
// the plug-in's construct slot. The client API registers; senders and
// receivers look up on their own threads. Names compare exactly; entries are
// never removed, and the tables are static, so a class found stays valid
// after the lock is left. The registry does not look inside the tables.
#pragma once

#include "CodecPlugIn/QelDecoderPlugIn.h"
#include "CodecPlugIn/QelEncoderPlugIn.h"
#include "Os/QelMutex.h"
#include "Os/QelOrdered.h"
#include "Os/QelPair.h"
#include "Os/QelString.h"

// A name registered for one direction only has null class and context for
// the other.
struct QelCodecRegistryEntry {
  const QelEncoderPlugInFunctions* encoderClass;
  void* encoderContext;
  const QelDecoderPlugInFunctions* decoderClass;
  void* decoderContext;
};

QEL_PAIR_DECLARE(QelString, QelCodecRegistryEntry)
QEL_ORDERED_MAP_DECLARE(QelString, QelCodecRegistryEntry)

struct QelCodecRegistry {
  QelMutex lock;
  QelOrderedMap_QelString__QelCodecRegistryEntry entries;
  QelAllocator* allocator;
};

// Null when the registry or the allocator is null.
QelCodecRegistry* QelCodecRegistryConstruct(QelCodecRegistry* registry, QelAllocator* allocator);
void QelCodecRegistryDestruct(QelCodecRegistry* registry);

// A second registration of a name and direction replaces the first; the
// other direction stays. Without memory nothing is registered.
void QelCodecRegistryRegisterEncoder(QelCodecRegistry* registry, const char* name,
                                     const QelEncoderPlugInFunctions* encoderClass, void* context);
void QelCodecRegistryRegisterDecoder(QelCodecRegistry* registry, const char* name,
                                     const QelDecoderPlugInFunctions* decoderClass, void* context);

// The class registered under the name, with its context written to *context;
// null, *context untouched, when none is.
const QelEncoderPlugInFunctions* QelCodecRegistryFindEncoder(QelCodecRegistry* registry, const QelString* name,
                                                             void** context);
const QelDecoderPlugInFunctions* QelCodecRegistryFindDecoder(QelCodecRegistry* registry, const QelString* name,
                                                             void** context);
// The same by C string; null also when the name cannot be copied.
const QelEncoderPlugInFunctions* QelCodecRegistryFindEncoderCStr(QelCodecRegistry* registry, const char* name,
                                                                 void** context);
const QelDecoderPlugInFunctions* QelCodecRegistryFindDecoderCStr(QelCodecRegistry* registry, const char* name,
                                                                 void** context);
