#include "AudioProcessing/QelAudioQMF.h"

#include "Audio/QelAudioVector.h"
#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>
#include <initializer_list>
#include <numeric>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

void QmfSplitPolyphase(const QelFloat32* g, QelFloat32* split, QelUint length) {
  for (QelUint i = 0; i < length / 2; ++i) {
    split[i] = g[2 * i];
    split[length / 2 + i] = g[2 * i + 1];
  }
}

void QmfPush(QelFloat32* line, QelUint length, QelFloat32 value) {
  QelAudioShiftLeftFl32(line, 1, length);
  line[length - 1] = value;
}

}  // namespace

QelAudioQMF* QelAudioQMFConstruct(QelAudioQMF* qmf, QelUint length, QelAllocator* allocator) {
  Clear(qmf);
  if (length == 0 || length % 2 != 0) {
    QEL_AP_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Utils, "qmf object can have even lengths only.");
    return nullptr;
  }
  qmf->allocator = allocator;
  qmf->length = length;
  qmf->half = length / 2;
  qmf->analysisLine = AllocateArray<QelFloat32>(allocator, length);
  qmf->lowLine = AllocateArray<QelFloat32>(allocator, qmf->half);
  qmf->highLine = AllocateArray<QelFloat32>(allocator, qmf->half);
  qmf->h0 = AllocateArray<QelFloat32>(allocator, length);
  qmf->h1 = AllocateArray<QelFloat32>(allocator, length);
  qmf->g0 = AllocateArray<QelFloat32>(allocator, length);
  qmf->g1 = AllocateArray<QelFloat32>(allocator, length);
  if (!qmf->analysisLine || !qmf->lowLine || !qmf->highLine || !qmf->h0 || !qmf->h1 || !qmf->g0 || !qmf->g1) {
    QelAudioQMFDestruct(qmf);
    return nullptr;
  }
  qmf->normalisation = qmf->inverseNormalisation = 1.0f;
  return qmf;
}

void QelAudioQMFDestruct(QelAudioQMF* qmf) {
  for (QelFloat32** full : {&qmf->analysisLine, &qmf->h0, &qmf->h1, &qmf->g0, &qmf->g1}) {
    ReleaseArray(qmf->allocator, *full, qmf->length);
  }
  ReleaseArray(qmf->allocator, qmf->lowLine, qmf->half);
  ReleaseArray(qmf->allocator, qmf->highLine, qmf->half);
  Clear(qmf);
}

QelBool QelAudioQMFSetFilters(QelAudioQMF* qmf, const QelFloat32* h0, const QelFloat32* h1, const QelFloat32* g0,
                              const QelFloat32* g1, QelUint length) {
  if (length != qmf->length) {
    QEL_AP_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_Utils, "incorrect input length.");
    return false;
  }
  std::copy(h0, h0 + length, qmf->h0);
  std::copy(h1, h1 + length, qmf->h1);
  QmfSplitPolyphase(g0, qmf->g0, length);
  QmfSplitPolyphase(g1, qmf->g1, length);
  const QelFloat32 d = std::max({std::accumulate(h0, h0 + length, 0.0f), std::accumulate(h1, h1 + length, 0.0f), 1.0f});
  qmf->normalisation = d;
  qmf->inverseNormalisation = 1.0f / d;
  return true;
}

QelUint QelAudioQMFAnalysis(QelAudioQMF* qmf, const QelFloat32* input, QelFloat32* low, QelFloat32* high,
                            QelUint count) {
  const QelUint length = qmf->length;
  QelUint pairs = 0;
  for (QelUint i = 0; i < count; ++i) {
    if (!qmf->oddPhase) {
      QelAudioShiftLeftFl32(qmf->analysisLine, 2, length);
      qmf->analysisLine[length - 2] = input[i];
      qmf->oddPhase = true;
      continue;
    }
    qmf->analysisLine[length - 1] = input[i];
    qmf->oddPhase = false;
    QelAudioDotProductFl32(qmf->analysisLine, qmf->h0, &low[pairs], length);
    QelAudioDotProductFl32(qmf->analysisLine, qmf->h1, &high[pairs], length);
    ++pairs;
  }
  return pairs;
}

void QelAudioQMFSynthesis(QelAudioQMF* qmf, const QelFloat32* low, const QelFloat32* high, QelFloat32* output,
                          QelUint count) {
  const QelUint half = qmf->half;
  for (QelUint i = 0; i < count; ++i) {
    QmfPush(qmf->lowLine, half, low[i]);
    QmfPush(qmf->highLine, half, high[i]);
    for (QelUint phase = 0; phase < 2; ++phase) {
      QelFloat32 a = 0.0f, b = 0.0f;
      QelAudioDotProductFl32(qmf->lowLine, qmf->g0 + phase * half, &a, half);
      QelAudioDotProductFl32(qmf->highLine, qmf->g1 + phase * half, &b, half);
      output[2 * i + phase] = a + b;
    }
  }
}
