// Keypad tones (DTMF) written in place of audio by the capturer and the
// playback device. Tones play in the order they were queued, each from phase
// zero; the high-group sine peaks at 8099/32768 and the low-group one at
// 6434/32768, so the pair never clips and the high group is 2 dB stronger.
// Characters 0-9, A-D (either case), * and # have tones; any other character
// plays silence for its duration. API threads queue and stop; the audio
// thread takes samples; the lock serialises them.
#pragma once

#include "Os/QelDeque.h"
#include "Os/QelMutex.h"

struct QelAudioTone {
  char character;
  QelUint remainingSamples;  // all bits set for a continuous tone
  QelUint8 continuous;
};

QEL_DEQUE_DECLARE(QelAudioTone)

struct QelAudioToneGenerator {
  QelUint8 active;        // read without the lock
  QelAudioTone* current;  // the queue's front while it plays, else null
  QelDeque_QelAudioTone queue;
  QelMutex lock;
  QelUint lowPhase;  // a full cycle is 2^32
  QelUint highPhase;
  QelUint lowIncrement;
  QelUint highIncrement;
};

QelAudioToneGenerator* QelAudioToneGeneratorConstruct(QelAudioToneGenerator* generator, QelAllocator* allocator);
void QelAudioToneGeneratorDestruct(QelAudioToneGenerator* generator);
// Queues (rate / 1000) x duration samples; false when the queue cannot grow.
QelBool QelAudioToneGeneratorAddTone(QelAudioToneGenerator* generator, char character, QelUint duration,
                                     QelUint sampleRate);
// Queues a tone that plays until stopped.
QelBool QelAudioToneGeneratorAddContinuousTone(QelAudioToneGenerator* generator, char character);
// Ends the current tone and drops the queued ones.
void QelAudioToneGeneratorStop(QelAudioToneGenerator* generator);
QelBool QelAudioToneGeneratorIsActive(const QelAudioToneGenerator* generator);
// Writes frames x channels interleaved float samples: the tone, then silence
// once it ends. False, the buffer untouched, when no tone is queued.
QelBool QelAudioToneGeneratorGetSamples(QelAudioToneGenerator* generator, QelFloat32* buffer, QelUint frames,
                                        QelUint sampleRate, QelUint channels);
// Q15 sine of the phase x * pi / 32768, within 3 of the exact value.
QelInt16 QelAudioToneGeneratorSine(QelInt16 phase);
