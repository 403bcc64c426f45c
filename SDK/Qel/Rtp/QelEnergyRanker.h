// QelEnergyRanker: the few loudest audio sources of a media session in rank
// order (rank 1 the loudest), from the level and voice-activity flag each
// source reports frame by frame. Ranking favours speaking sources, needs a
// clear margin (1.5 times the averaged energy) to overtake, and lets sources
// that stopped reporting fall behind after 2 seconds.
//
// Locks: a candidate's lock, then the ranker's. The ranker's lock guards its
// list and the ranking fields of every candidate; a candidate's lock alone
// guards its name.
#pragma once

#include "Os/QelElementTraits.h"
#include "Os/QelList.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Os/QelTime.h"

struct QelEnergyRankerCandidate;
typedef QelEnergyRankerCandidate* QelEnergyRankerCandidatePtr;
QEL_PLAIN_ELEMENT(QelEnergyRankerCandidatePtr)
QEL_LIST_DECLARE(QelEnergyRankerCandidatePtr)

struct QelEnergyRanker {
  QelMutex lock;
  QelAllocator* allocator;
  // From the lowest-ranked (first) to rank 1 (last).
  QelList_QelEnergyRankerCandidatePtr ranked;
  QelInt maxRank;
};

struct QelEnergyRankerCandidate {
  QelAllocator* allocator;
  QelEnergyRanker* ranker;
  QelInt rank;  // 1 to maxRank while listed, -1 otherwise
  QelBool rankChangedByRemoval;
  QelUint64 energy;  // averaged linear energy
  QelInt8 level;     // dBFS
  QelUint8 speech;   // the effective flag
  QelTime lastUpdate;
  QelListNode_QelEnergyRankerCandidatePtr* node;  // in the ranker's list, or null
  QelString name;
  QelMutex lock;
  QelBool speechVaries;
  QelBool firstSample;
  QelUint8 firstSpeech;
  QelBool resetPending;
};

QelEnergyRanker* QelEnergyRankerConstruct(QelEnergyRanker* ranker, QelAllocator* allocator);
QelEnergyRanker* QelEnergyRankerConstructCopy(QelEnergyRanker* ranker, const QelEnergyRanker* other);
// The owner destroys or detaches its candidates first.
void QelEnergyRankerDestruct(QelEnergyRanker* ranker);
void QelEnergyRankerSetMaxRank(QelEnergyRanker* ranker, QelInt maxRank);
QelInt QelEnergyRankerGetMaxRank(const QelEnergyRanker* ranker);
QelBool QelEnergyRankerRemoveCandidate(QelEnergyRanker* ranker, QelEnergyRankerCandidate* candidate);
// The re-ranking step of one candidate.
void QelEnergyRankerUpdateCandidate(QelEnergyRanker* ranker, QelEnergyRankerCandidate* candidate);

QelEnergyRankerCandidate* QelEnergyRankerCandidateConstruct(QelEnergyRankerCandidate* candidate,
                                                            QelEnergyRanker* ranker, QelAllocator* allocator);
QelEnergyRankerCandidate* QelEnergyRankerCandidateConstructCopy(QelEnergyRankerCandidate* candidate,
                                                                QelEnergyRankerCandidate* other);
QelEnergyRankerCandidate* QelEnergyRankerCandidateAssign(QelEnergyRankerCandidate* candidate,
                                                         QelEnergyRankerCandidate* other);
void QelEnergyRankerCandidateDestruct(QelEnergyRankerCandidate* candidate);
QelBool QelEnergyRankerCandidateSetName(QelEnergyRankerCandidate* candidate, const char* text);
void QelEnergyRankerCandidateSetRanker(QelEnergyRankerCandidate* candidate, QelEnergyRanker* ranker);
void QelEnergyRankerCandidateDetach(QelEnergyRankerCandidate* candidate);
// changed: the rank changed, or a removal moved the candidate up since its last update.
QelBool QelEnergyRankerCandidateUpdate(QelEnergyRankerCandidate* candidate, QelInt8 level, QelUint8 speech,
                                       QelBool* changed);
// The averaging step.
void QelEnergyRankerCandidateSetEnergy(QelEnergyRankerCandidate* candidate, QelInt8 level, QelUint8 speech);
// The energy reads as the largest value until the next update restarts the average.
void QelEnergyRankerCandidateResetEnergy(QelEnergyRankerCandidate* candidate);
QelTime QelEnergyRankerCandidateGetLastUpdateTime(const QelEnergyRankerCandidate* candidate);
QelUint8 QelEnergyRankerCandidateGetSpeech(const QelEnergyRankerCandidate* candidate);
QelUint64 QelEnergyRankerCandidateGetEnergy(const QelEnergyRankerCandidate* candidate);
void QelEnergyRankerCandidateSetRank(QelEnergyRankerCandidate* candidate, QelInt rank);
void QelEnergyRankerCandidateSetRankChangedByRemoval(QelEnergyRankerCandidate* candidate, QelBool changed);
void QelEnergyRankerCandidateSetEnergyValue(QelEnergyRankerCandidate* candidate, QelUint64 energy);
// The linear energy of a level in dBFS: round(10^((level + 96) / 10)), levels clipped to -96 .. -1.
QelUint64 QelEnergyRankerGetLinearEnergy(QelInt level);
