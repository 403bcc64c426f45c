#include "AudioDevice/QelAudioToneGenerator.h"

#include "Os/QelDequeDefine.h"

QEL_DEQUE_DEFINE(QelAudioTone)

namespace {

constexpr QelUint kToneGeneratorContinuous = 0xFFFFFFFFu;
const QelUint kToneGeneratorLow[16] = {941, 697, 697, 697, 770, 770, 770, 852, 852, 852, 697, 770, 852, 941, 941, 941};
const QelUint kToneGeneratorHigh[16] = {1336, 1209, 1336, 1477, 1209, 1336, 1477, 1209,
                                        1336, 1477, 1633, 1633, 1633, 1633, 1209, 1477};

// 0-9, then A-D as 10-13, * as 14 and # as 15; -1 for no tone.
QelInt ToneGeneratorIndex(char character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'A' && character <= 'D') return 10 + (character - 'A');
  if (character >= 'a' && character <= 'd') return 10 + (character - 'a');
  if (character == '*') return 14;
  if (character == '#') return 15;
  return -1;
}

QelUint ToneGeneratorIncrement(QelUint frequency, QelUint sampleRate) {
  return static_cast<QelUint>((static_cast<QelUint64>(frequency) << 32) / sampleRate);
}

QelBool ToneGeneratorQueue(QelAudioToneGenerator* generator, const QelAudioTone* tone) {
  qel::MutexLock lock(&generator->lock);
  if (!QelDeque_QelAudioTonePushBack(&generator->queue, tone)) return false;
  // A growth moves the entries: the playing tone is still the front.
  if (generator->current != nullptr) generator->current = QelDeque_QelAudioToneFront(&generator->queue);
  __atomic_store_n(&generator->active, 1, __ATOMIC_RELEASE);
  return true;
}

}  // namespace

QelAudioToneGenerator* QelAudioToneGeneratorConstruct(QelAudioToneGenerator* generator, QelAllocator* allocator) {
  if (QelMutexConstruct(&generator->lock) == nullptr) return nullptr;
  QelDeque_QelAudioToneConstructDefault(&generator->queue, allocator);
  generator->active = 0;
  generator->current = nullptr;
  generator->lowPhase = generator->highPhase = 0;
  generator->lowIncrement = generator->highIncrement = 0;
  return generator;
}

void QelAudioToneGeneratorDestruct(QelAudioToneGenerator* generator) {
  QelDeque_QelAudioToneDestruct(&generator->queue);
  QelMutexDestruct(&generator->lock);
}

QelBool QelAudioToneGeneratorAddTone(QelAudioToneGenerator* generator, char character, QelUint duration,
                                     QelUint sampleRate) {
  const QelAudioTone tone = {character, sampleRate / 1000 * duration, 0};
  return ToneGeneratorQueue(generator, &tone);
}

QelBool QelAudioToneGeneratorAddContinuousTone(QelAudioToneGenerator* generator, char character) {
  const QelAudioTone tone = {character, kToneGeneratorContinuous, 1};
  return ToneGeneratorQueue(generator, &tone);
}

void QelAudioToneGeneratorStop(QelAudioToneGenerator* generator) {
  qel::MutexLock lock(&generator->lock);
  __atomic_store_n(&generator->active, 0, __ATOMIC_RELEASE);
  generator->current = nullptr;
  while (!QelDeque_QelAudioToneIsEmpty(&generator->queue)) QelDeque_QelAudioTonePopFront(&generator->queue);
}

QelBool QelAudioToneGeneratorIsActive(const QelAudioToneGenerator* generator) {
  return __atomic_load_n(&generator->active, __ATOMIC_ACQUIRE) != 0;
}

QelBool QelAudioToneGeneratorGetSamples(QelAudioToneGenerator* generator, QelFloat32* buffer, QelUint frames,
                                        QelUint sampleRate, QelUint channels) {
  qel::MutexLock lock(&generator->lock);
  QelAudioToneGenerator& g = *generator;
  if (g.current == nullptr) {
    if (QelDeque_QelAudioToneIsEmpty(&g.queue)) return false;
    g.current = QelDeque_QelAudioToneFront(&g.queue);
    g.lowPhase = g.highPhase = 0;
  }
  const QelInt index = ToneGeneratorIndex(g.current->character);
  if (index < 0 || sampleRate == 0) {
    g.lowPhase = g.highPhase = g.lowIncrement = g.highIncrement = 0;
  } else {
    g.lowIncrement = ToneGeneratorIncrement(kToneGeneratorLow[index], sampleRate);
    g.highIncrement = ToneGeneratorIncrement(kToneGeneratorHigh[index], sampleRate);
  }
  const QelUint toneFrames = frames < g.current->remainingSamples ? frames : g.current->remainingSamples;
  g.current->remainingSamples -= toneFrames;
  QelFloat32* out = buffer;
  for (QelUint frame = 0; frame < toneFrames; ++frame) {
    const QelInt high = QelAudioToneGeneratorSine(static_cast<QelInt16>(g.highPhase >> 16));
    const QelInt low = QelAudioToneGeneratorSine(static_cast<QelInt16>(g.lowPhase >> 16));
    g.highPhase += g.highIncrement;
    g.lowPhase += g.lowIncrement;
    const QelInt16 value = static_cast<QelInt16>(((high * 8099) >> 15) + ((low * 6434) >> 15));
    const QelFloat32 sample = static_cast<QelFloat32>(value) / 32768.0f;
    for (QelUint channel = 0; channel < channels; ++channel) *out++ = sample;
  }
  for (QelUint i = toneFrames * channels; i < frames * channels; ++i) *out++ = 0.0f;
  if (g.current->remainingSamples == 0) {
    if (g.current->continuous) {
      g.current->remainingSamples = kToneGeneratorContinuous;
    } else {
      QelDeque_QelAudioTonePopFront(&g.queue);
      g.current = nullptr;
    }
  }
  if (QelDeque_QelAudioToneIsEmpty(&g.queue)) __atomic_store_n(&g.active, 0, __ATOMIC_RELEASE);
  return true;
}

// Every intermediate value is kept to 16 bits, as the fixed-point polynomial
// was fitted for.
QelInt16 QelAudioToneGeneratorSine(QelInt16 phase) {
  const QelInt magnitude = (phase < 0 ? -static_cast<QelInt>(phase) : phase) & 0x7FFF;
  const QelInt16 b = magnitude == 0 ? -32767 : static_cast<QelInt16>(2 * magnitude - 32768);
  const QelInt16 c = static_cast<QelInt16>((b * b + 16384) >> 15);
  const QelInt16 d = static_cast<QelInt16>((c * b + 16384) >> 15);
  const QelInt16 e = static_cast<QelInt16>((d * c + 16384) >> 15);
  const QelInt16 y = static_cast<QelInt16>(((18198 * b - 1870 * d + 56 * e + 16384) >> 15) + 16384);
  QelInt16 r = static_cast<QelInt16>(((32768 - y) * y + 4096) >> 13);
  if (r < 0) r = 32767;
  return phase < 0 ? static_cast<QelInt16>(-r) : r;
}
