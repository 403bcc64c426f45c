#include "Audio/QelAudioFrameFactory.h"

#include "Audio/Private/QelAudioLog.h"
#include "Audio/QelAudioSampleFormat.h"

namespace {

#define FACTORY_LOG(level, ...) QEL_AUDIO_LOG(level, QEL_AUDIOLOG_Buffer, __VA_ARGS__)

using Node = QelListNode_QelVoidPtr;

QelAudioFrame* FrameOf(const Node* node) { return static_cast<QelAudioFrame*>(node->element); }

const char* NameOf(const QelAudioFrameFactory* factory) { return QelStringCStr(&factory->name); }

// A new frame at the back; null when memory runs out.
QelAudioFrame* CreateFrame(QelAudioFrameFactory* factory) {
  QelAllocator* allocator = factory->allocator;
  auto* frame = static_cast<QelAudioFrame*>(QelAllocatorAllocate(allocator, sizeof(QelAudioFrame)));
  if (frame == nullptr) return nullptr;
  const QelUint64 bytes = static_cast<QelUint64>(factory->numberOfSamples) * factory->bytesPerSample;
  if (bytes <= 0xFFFFFFFFu &&
      QelAudioFrameConstruct(frame, &factory->format, nullptr, static_cast<QelUint>(bytes), factory->numberOfSamples,
                             factory->sampleRate, factory->numberOfChannels, nullptr, allocator) != nullptr) {
    QelVoidPtr element = frame;
    if (QelList_QelVoidPtrInsert(&factory->frames, QelList_QelVoidPtrEnd(&factory->frames), &element) != nullptr) {
      ++factory->created;
      FACTORY_LOG(QEL_LOGLEVEL_Info, "Audio Frame Factory %s allocated a new frame, total allocated: %zu",
                  NameOf(factory), factory->created);
      return frame;
    }
    QelAudioFrameDestruct(frame);
  }
  QelAllocatorDeallocate(allocator, frame, sizeof *frame);
  return nullptr;
}

void FreeFrames(QelAudioFrameFactory* factory) {
  for (Node* node = QelList_QelVoidPtrBegin(&factory->frames); node != QelList_QelVoidPtrEnd(&factory->frames);
       node = QelList_QelVoidPtrNext(node)) {
    QelAudioFrameDestruct(FrameOf(node));
    QelAllocatorDeallocate(factory->allocator, FrameOf(node), sizeof(QelAudioFrame));
  }
  QelList_QelVoidPtrClear(&factory->frames);
}

// Empties the bag in place: it cannot be rebuilt without a moment in which
// the frame has none.
void ClearProperties(QelAudioFrameFactory* factory, const QelAudioFrame* frame) {
  QelProperties empty;
  if (QelPropertiesConstruct(&empty, factory->allocator) != nullptr) {
    const bool cleared = QelPropertiesAssign(QelAudioFrameGetProperties(frame), &empty) != nullptr;
    QelPropertiesDestruct(&empty);
    if (cleared) return;
  }
  FACTORY_LOG(QEL_LOGLEVEL_Error,
              "Frame factory %s, unable to construct a new property object for the recycled audio frame.",
              NameOf(factory));
}

}  // namespace

QelAudioFrameFactory* QelAudioFrameFactoryConstruct(QelAudioFrameFactory* factory, QelUint sampleRate,
                                                    QelUint numberOfChannels, const QelMediaFormat* format,
                                                    QelUint numberOfSamples, const char* name,
                                                    QelAllocator* allocator) {
  const QelUint bytesPerSample = QelAudioFormatGetBytesPerSample(format);
  if (bytesPerSample == 0) return nullptr;
  if (QelStringConstructCStr(&factory->name, name, allocator) == nullptr) return nullptr;
  QelList_QelVoidPtrConstruct(&factory->frames, allocator);
  factory->created = 0;
  factory->allocator = allocator;
  factory->sampleRate = sampleRate;
  factory->numberOfChannels = numberOfChannels;
  QelMediaFormatConstructCopy(&factory->format, format);
  factory->numberOfSamples = numberOfSamples;
  factory->bytesPerSample = bytesPerSample;
  if (CreateFrame(factory) != nullptr) return factory;
  QelAudioFrameFactoryDestruct(factory);
  return nullptr;
}

void QelAudioFrameFactoryDestruct(QelAudioFrameFactory* factory) {
  FreeFrames(factory);
  QelList_QelVoidPtrDestruct(&factory->frames);
  QelMediaFormatDestruct(&factory->format);
  QelStringDestruct(&factory->name);
}

QelAudioFrame* QelAudioFrameFactoryGetFrame(QelAudioFrameFactory* factory) {
  Node* first = QelList_QelVoidPtrBegin(&factory->frames);
  if (first == QelList_QelVoidPtrEnd(&factory->frames)) {
    FACTORY_LOG(QEL_LOGLEVEL_Error, "Frame factory %s is empty, that should never be the case.", NameOf(factory));
    return nullptr;
  }
  QelAudioFrame* frame = FrameOf(first);
  if (!QelAudioFrameIsUnique(frame)) return CreateFrame(factory);
  ClearProperties(factory, frame);
  // Moving the node needs no memory, so the frame always stays in the ring.
  QelList_QelVoidPtrSplice(&factory->frames, QelList_QelVoidPtrEnd(&factory->frames), &factory->frames, first,
                           QelList_QelVoidPtrNext(first));
  return frame;
}

QelBool QelAudioFrameFactorySetNumberOfSamples(QelAudioFrameFactory* factory, QelUint numberOfSamples) {
  if (numberOfSamples == factory->numberOfSamples) return true;
  FreeFrames(factory);
  factory->numberOfSamples = numberOfSamples;
  if (CreateFrame(factory) != nullptr) return true;
  FACTORY_LOG(QEL_LOGLEVEL_Error, "Frame factory %s: unable to create new audio frame.", NameOf(factory));
  return false;
}
