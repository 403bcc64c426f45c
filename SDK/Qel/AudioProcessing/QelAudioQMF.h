// Two-band quadrature mirror filter bank of even length L: analysis halves
// the rate into a low and a high band, synthesis puts them back together.
// An odd input count leaves its last sample waiting for the next call.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelAudioQMF {
  QelAllocator* allocator;
  QelUint length;  // L
  QelUint half;    // L / 2
  QelFloat32* analysisLine;
  QelFloat32* lowLine;   // L / 2
  QelFloat32* highLine;  // L / 2
  QelFloat32* h0;
  QelFloat32* h1;
  QelFloat32* g0;  // even-index coefficients, then odd-index ones
  QelFloat32* g1;
  QelBool oddPhase;  // one sample of a pair is waiting
  QelFloat32 normalisation;
  QelFloat32 inverseNormalisation;
};

QelAudioQMF* QelAudioQMFConstruct(QelAudioQMF* qmf, QelUint length, QelAllocator* allocator);
void QelAudioQMFDestruct(QelAudioQMF* qmf);
QelBool QelAudioQMFSetFilters(QelAudioQMF* qmf, const QelFloat32* h0, const QelFloat32* h1, const QelFloat32* g0,
                              const QelFloat32* g1, QelUint length);
// Answers the number of (low, high) pairs written.
QelUint QelAudioQMFAnalysis(QelAudioQMF* qmf, const QelFloat32* input, QelFloat32* low, QelFloat32* high,
                            QelUint count);
// `count` pairs in, 2 x count samples out.
void QelAudioQMFSynthesis(QelAudioQMF* qmf, const QelFloat32* low, const QelFloat32* high, QelFloat32* output,
                          QelUint count);
