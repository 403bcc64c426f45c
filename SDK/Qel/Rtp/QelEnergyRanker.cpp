#include "Rtp/QelEnergyRanker.h"

#include "Os/QelListDefine.h"
#include "Os/QelTimeInline.h"
#include "Rtp/Private/QelRateLog.h"

#include <cmath>

QEL_LIST_DEFINE(QelEnergyRankerCandidatePtr)

namespace {

using qel::MutexLock;
using Node = QelListNode_QelEnergyRankerCandidatePtr;

constexpr QelInt kEnergyRankerLevels = 96;
constexpr QelUint64 kListedEnergy = 20;
constexpr QelTime kStale = 2000000000;
constexpr QelUint64 kResetEnergy = ~QelUint64{0};

struct EnergyTable {
  QelUint64 values[kEnergyRankerLevels];
  EnergyTable() {
    for (QelInt i = 0; i < kEnergyRankerLevels; ++i)
      values[i] = static_cast<QelUint64>(std::llround(std::pow(10.0, i / 10.0)));
  }
};

const char* NameOf(const QelEnergyRankerCandidate* candidate) { return QelStringCStr(&candidate->name); }

// A speaking candidate beats a silent one; otherwise it needs 1.5 times the energy.
bool Overtakes(const QelEnergyRankerCandidate* candidate, const QelEnergyRankerCandidate* other,
               QelUint64 otherEnergy) {
  if (candidate->speech != other->speech) return candidate->speech != 0;
  return otherEnergy <= candidate->energy / 3 * 2;
}

void Unlist(QelEnergyRanker* ranker, QelEnergyRankerCandidate* candidate) {
  QelList_QelEnergyRankerCandidatePtrErase(&ranker->ranked, candidate->node);
  candidate->node = nullptr;
}

// Lists the candidate just below (before) position; false when memory is short.
bool ListBefore(QelEnergyRanker* ranker, Node* position, QelEnergyRankerCandidate* candidate, QelInt rank) {
  Node* node = QelList_QelEnergyRankerCandidatePtrInsert(&ranker->ranked, position, &candidate);
  if (node == nullptr) return false;
  candidate->node = node;
  candidate->rank = rank;
  return true;
}

void CopyFields(QelEnergyRankerCandidate* candidate, const QelEnergyRankerCandidate* other) {
  candidate->ranker = other->ranker;
  candidate->rank = -1;
  candidate->node = nullptr;
  candidate->rankChangedByRemoval = false;
  candidate->energy = other->energy;
  candidate->level = other->level;
  candidate->speech = other->speech;
  candidate->lastUpdate = other->lastUpdate;
  candidate->speechVaries = other->speechVaries;
  candidate->firstSample = other->firstSample;
  candidate->firstSpeech = other->firstSpeech;
  candidate->resetPending = other->resetPending;
}

}  // namespace

QelUint64 QelEnergyRankerGetLinearEnergy(QelInt level) {
  static const EnergyTable table;
  const QelInt index = level + kEnergyRankerLevels;
  return table.values[index < 0 ? 0 : index >= kEnergyRankerLevels ? kEnergyRankerLevels - 1 : index];
}

QelEnergyRanker* QelEnergyRankerConstruct(QelEnergyRanker* ranker, QelAllocator* allocator) {
  if (QelMutexConstruct(&ranker->lock) == nullptr) return nullptr;
  ranker->allocator = allocator;
  QelList_QelEnergyRankerCandidatePtrConstruct(&ranker->ranked, allocator);
  ranker->maxRank = 3;
  return ranker;
}

QelEnergyRanker* QelEnergyRankerConstructCopy(QelEnergyRanker* ranker, const QelEnergyRanker* other) {
  if (QelEnergyRankerConstruct(ranker, other->allocator) == nullptr) return nullptr;
  ranker->maxRank = other->maxRank;
  return ranker;
}

void QelEnergyRankerDestruct(QelEnergyRanker* ranker) {
  {
    MutexLock lock(&ranker->lock);
    for (Node* node = QelList_QelEnergyRankerCandidatePtrBegin(&ranker->ranked);
         node != QelList_QelEnergyRankerCandidatePtrEnd(&ranker->ranked);
         node = QelList_QelEnergyRankerCandidatePtrNext(node)) {
      QelEnergyRankerCandidate* candidate = node->element;
      MutexLock candidateLock(&candidate->lock);
      candidate->ranker = nullptr;
      candidate->node = nullptr;
      candidate->rank = -1;
    }
    QelList_QelEnergyRankerCandidatePtrDestruct(&ranker->ranked);
  }
  QelMutexDestruct(&ranker->lock);
}

void QelEnergyRankerSetMaxRank(QelEnergyRanker* ranker, QelInt maxRank) { ranker->maxRank = maxRank; }

QelInt QelEnergyRankerGetMaxRank(const QelEnergyRanker* ranker) { return ranker->maxRank; }

QelBool QelEnergyRankerRemoveCandidate(QelEnergyRanker* ranker, QelEnergyRankerCandidate* candidate) {
  QEL_RATE_LOG(QEL_LOGLEVEL_Debug, LogEnergyRanker, "Removing candidate %s in ranker %p with energy %d and rank %d",
               NameOf(candidate), static_cast<void*>(ranker), candidate->level, candidate->rank);
  MutexLock lock(&ranker->lock);
  if (candidate->node == nullptr) return true;
  for (Node* node = QelList_QelEnergyRankerCandidatePtrBegin(&ranker->ranked); node != candidate->node;
       node = QelList_QelEnergyRankerCandidatePtrNext(node)) {
    node->element->rank--;
    node->element->rankChangedByRemoval = true;
  }
  Unlist(ranker, candidate);
  return true;
}

void QelEnergyRankerUpdateCandidate(QelEnergyRanker* ranker, QelEnergyRankerCandidate* candidate) {
  if (candidate->energy < kListedEnergy || candidate->rank == 1) return;
  MutexLock lock(&ranker->lock);
  Node* const end = QelList_QelEnergyRankerCandidatePtrEnd(&ranker->ranked);
  Node* node = candidate->node != nullptr ? QelList_QelEnergyRankerCandidatePtrNext(candidate->node)
                                          : QelList_QelEnergyRankerCandidatePtrBegin(&ranker->ranked);
  bool degradedThisVisit = false;
  QelUint64 otherEnergy = 0;
  while (node != end) {
    QelEnergyRankerCandidate* other = node->element;
    if (!degradedThisVisit) {
      otherEnergy = other->energy;
      if (candidate->lastUpdate - other->lastUpdate > kStale) {
        QEL_RATE_LOG(QEL_LOGLEVEL_Info, LogEnergyRanker,
                     "Degrading Energy due to timeout for candidate %s in ranker %p with energy %d and rank %d",
                     NameOf(other), static_cast<void*>(other->ranker), other->level, other->rank);
        other->energy = 0;
      }
    }
    degradedThisVisit = false;
    if (!Overtakes(candidate, other, otherEnergy)) {
      if (candidate->node == nullptr && other->rank + 1 <= ranker->maxRank) {
        ListBefore(ranker, node, candidate, other->rank + 1);
      }
      return;
    }
    if (candidate->node != nullptr) {
      // Out of its old place; the same candidate is compared again, unlisted.
      Unlist(ranker, candidate);
      degradedThisVisit = true;
      continue;
    }
    Node* next = QelList_QelEnergyRankerCandidatePtrNext(node);
    if (other->rank + 1 <= ranker->maxRank) {
      other->rank++;
    } else {
      other->rank = -1;
      Unlist(ranker, other);
    }
    node = next;
  }
  ListBefore(ranker, end, candidate, 1);
}

QelEnergyRankerCandidate* QelEnergyRankerCandidateConstruct(QelEnergyRankerCandidate* candidate,
                                                            QelEnergyRanker* ranker, QelAllocator* allocator) {
  if (QelMutexConstruct(&candidate->lock) == nullptr) return nullptr;
  if (QelStringConstructDefault(&candidate->name, allocator) == nullptr) {
    QelMutexDestruct(&candidate->lock);
    return nullptr;
  }
  candidate->allocator = allocator;
  candidate->ranker = ranker;
  candidate->rank = -1;
  candidate->rankChangedByRemoval = false;
  candidate->energy = 0;
  candidate->level = -96;
  candidate->speech = 0;
  candidate->lastUpdate = QelTimeGetCurrentMonotonicTime();
  candidate->node = nullptr;
  candidate->speechVaries = false;
  candidate->firstSample = true;
  candidate->firstSpeech = 0;
  candidate->resetPending = false;
  return candidate;
}

QelEnergyRankerCandidate* QelEnergyRankerCandidateConstructCopy(QelEnergyRankerCandidate* candidate,
                                                                QelEnergyRankerCandidate* other) {
  if (QelEnergyRankerCandidateConstruct(candidate, other->ranker, other->allocator) == nullptr) return nullptr;
  MutexLock lock(&other->lock);
  if (QelStringAssign(&candidate->name, &other->name) == nullptr) {
    QelEnergyRankerCandidateDestruct(candidate);
    return nullptr;
  }
  CopyFields(candidate, other);
  return candidate;
}

QelEnergyRankerCandidate* QelEnergyRankerCandidateAssign(QelEnergyRankerCandidate* candidate,
                                                         QelEnergyRankerCandidate* other) {
  if (candidate == other) return candidate;
  if (candidate->ranker != nullptr) QelEnergyRankerRemoveCandidate(candidate->ranker, candidate);
  MutexLock lock(&candidate->lock);
  MutexLock otherLock(&other->lock);
  if (QelStringAssign(&candidate->name, &other->name) == nullptr) return nullptr;
  CopyFields(candidate, other);
  return candidate;
}

void QelEnergyRankerCandidateDestruct(QelEnergyRankerCandidate* candidate) {
  if (candidate->ranker != nullptr && candidate->node != nullptr) {
    QelEnergyRankerRemoveCandidate(candidate->ranker, candidate);
  }
  QelStringDestruct(&candidate->name);
  QelMutexDestruct(&candidate->lock);
}

QelBool QelEnergyRankerCandidateSetName(QelEnergyRankerCandidate* candidate, const char* text) {
  MutexLock lock(&candidate->lock);
  return QelStringAssignCStr(&candidate->name, text) != nullptr;
}

void QelEnergyRankerCandidateSetRanker(QelEnergyRankerCandidate* candidate, QelEnergyRanker* ranker) {
  if (candidate->ranker != nullptr && candidate->node != nullptr) {
    QelEnergyRankerRemoveCandidate(candidate->ranker, candidate);
  }
  MutexLock lock(&candidate->lock);
  candidate->ranker = ranker;
  candidate->rank = -1;
}

void QelEnergyRankerCandidateDetach(QelEnergyRankerCandidate* candidate) {
  MutexLock lock(&candidate->lock);
  candidate->ranker = nullptr;
  candidate->node = nullptr;
  candidate->rank = -1;
}

void QelEnergyRankerCandidateSetEnergy(QelEnergyRankerCandidate* candidate, QelInt8 level, QelUint8 speech) {
  if (!candidate->speechVaries) {
    if (candidate->firstSample) {
      candidate->firstSpeech = speech;
      candidate->firstSample = false;
    } else if (speech != candidate->firstSpeech) {
      candidate->speechVaries = true;
    }
  }
  candidate->level = level;
  const QelUint8 effective = candidate->speechVaries ? (speech != 0 ? 1 : 0) : 1;
  if (candidate->resetPending) {
    candidate->energy = 0;
    candidate->resetPending = false;
  }
  if (effective != candidate->speech) candidate->energy = 0;
  candidate->speech = effective;
  candidate->energy = QelEnergyRankerGetLinearEnergy(level) / 10 + candidate->energy / 10 * 9;
  candidate->lastUpdate = QelTimeGetCurrentMonotonicTime();
}

QelBool QelEnergyRankerCandidateUpdate(QelEnergyRankerCandidate* candidate, QelInt8 level, QelUint8 speech,
                                       QelBool* changed) {
  MutexLock lock(&candidate->lock);
  *changed = false;
  QelEnergyRanker* ranker = candidate->ranker;
  if (ranker == nullptr) {
    QelEnergyRankerCandidateSetEnergy(candidate, level, speech);
  } else {
    MutexLock rankerLock(&ranker->lock);
    QelEnergyRankerCandidateSetEnergy(candidate, level, speech);
    const QelInt oldRank = candidate->rank;
    QelEnergyRankerUpdateCandidate(ranker, candidate);
    if (candidate->rank != oldRank) {
      *changed = true;
      QEL_RATE_LOG(QEL_LOGLEVEL_Info, LogEnergyRanker,
                   "Updating candidate %s in ranker %p from rank %d to %d with energy %llu(linear average) %d(dBFS) ",
                   NameOf(candidate), static_cast<void*>(ranker), oldRank, candidate->rank,
                   static_cast<unsigned long long>(candidate->energy), candidate->level);
    } else if (candidate->rankChangedByRemoval) {
      *changed = true;
      candidate->rankChangedByRemoval = false;
      QEL_RATE_LOG(QEL_LOGLEVEL_Info, LogEnergyRanker,
                   "Updating candidate %s in ranker %p and rank %d due to removal of a higher ranked candidate ",
                   NameOf(candidate), static_cast<void*>(ranker), candidate->rank);
    }
  }
  if (QelLogIsEnabled(QEL_LOGLEVEL_Debug, qel::rate::LogEnergyRanker())) {
    QEL_RATE_LOG(QEL_LOGLEVEL_Debug, LogEnergyRanker,
                 "Updating energy for candidate %s in ranker %p rank %d with energy %llu(linear average) %d(dBFS) ",
                 NameOf(candidate), static_cast<void*>(ranker), candidate->rank,
                 static_cast<unsigned long long>(candidate->energy), candidate->level);
  }
  return true;
}

void QelEnergyRankerCandidateResetEnergy(QelEnergyRankerCandidate* candidate) {
  candidate->resetPending = true;
  candidate->speech = 0;
}

QelTime QelEnergyRankerCandidateGetLastUpdateTime(const QelEnergyRankerCandidate* candidate) {
  return candidate->lastUpdate;
}
QelUint8 QelEnergyRankerCandidateGetSpeech(const QelEnergyRankerCandidate* candidate) { return candidate->speech; }
QelUint64 QelEnergyRankerCandidateGetEnergy(const QelEnergyRankerCandidate* candidate) {
  return candidate->resetPending ? kResetEnergy : candidate->energy;
}
void QelEnergyRankerCandidateSetRank(QelEnergyRankerCandidate* candidate, QelInt rank) { candidate->rank = rank; }
void QelEnergyRankerCandidateSetRankChangedByRemoval(QelEnergyRankerCandidate* candidate, QelBool changed) {
  candidate->rankChangedByRemoval = changed;
}
void QelEnergyRankerCandidateSetEnergyValue(QelEnergyRankerCandidate* candidate, QelUint64 energy) {
  candidate->energy = energy;
}
