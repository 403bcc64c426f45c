// A ring of frames of one fixed shape for one thread (capturer, playback,
// decoders, jitter buffer, file source): each call hands out the oldest frame
// once all its users have released it, else a new one, so the steady state
// allocates nothing. Frames handed out may be released on any thread.
#pragma once

#include "Audio/QelAudioFrame.h"
#include "Os/QelPointerList.h"
#include "Os/QelString.h"

struct QelAudioFrameFactory {
  QelList_QelVoidPtr frames;  // of QelAudioFrame handles from the allocator, oldest hand-out first
  QelSizeT created;
  QelAllocator* allocator;
  QelUint sampleRate;
  QelUint numberOfChannels;
  QelMediaFormat format;    // "in16" or "fl32"
  QelUint numberOfSamples;  // per frame, over all channels
  QelUint bytesPerSample;
  QelString name;
};

// Null, nothing left behind, for another format or when the first frame
// cannot be made.
QelAudioFrameFactory* QelAudioFrameFactoryConstruct(QelAudioFrameFactory* factory, QelUint sampleRate,
                                                    QelUint numberOfChannels, const QelMediaFormat* format,
                                                    QelUint numberOfSamples, const char* name, QelAllocator* allocator);
void QelAudioFrameFactoryDestruct(QelAudioFrameFactory* factory);
// A frame the factory owns, not held by anyone else and without properties;
// take a reference with QelAudioFrameConstructCopy. Null when memory runs out.
QelAudioFrame* QelAudioFrameFactoryGetFrame(QelAudioFrameFactory* factory);
// Discards every frame and makes one of the new size; false when that fails.
QelBool QelAudioFrameFactorySetNumberOfSamples(QelAudioFrameFactory* factory, QelUint numberOfSamples);
