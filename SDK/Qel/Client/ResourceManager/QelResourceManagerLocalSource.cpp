#include "Client/ResourceManager/QelResourceManagerLocalSource.h"

namespace {

// Where each of the eleven groups starts, and the end of the last.
constexpr QelUint kShowGroupStart[12] = {0, 1, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13};

}  // namespace

QelBool QelLocalSourceShowParametersEqual(const QelLocalSourceShowParameters* a,
                                          const QelLocalSourceShowParameters* b) {
  if (a->mask != b->mask) return false;
  for (QelUint group = 0; group < 11; ++group) {
    if ((a->mask & (1u << group)) == 0) continue;
    for (QelUint w = kShowGroupStart[group]; w < kShowGroupStart[group + 1]; ++w) {
      if (a->words[w] != b->words[w]) return false;
    }
  }
  return true;
}

QelUint QelLocalSourceShowParametersGetWord(const QelLocalSourceShowParameters* show, QelUint group) {
  return group < 11 ? show->words[kShowGroupStart[group]] : 0;
}

QelResourceManagerLocalSource* QelResourceManagerLocalSourceConstruct(QelResourceManagerLocalSource* source,
                                                                      const QelString* sourceId, QelUint reference) {
  if (QelStringConstructCopy(&source->sourceId, sourceId) == nullptr) return nullptr;
  source->show = QelLocalSourceShowParameters{};
  source->encoder = nullptr;
  source->paceSetUp = false;
  source->encoderState = QEL_ENCODERSTATE_None;
  source->reference = reference;
  return source;
}

QelResourceManagerLocalSource* QelResourceManagerLocalSourceConstructCopy(QelResourceManagerLocalSource* source,
                                                                          const QelResourceManagerLocalSource* other) {
  if (QelStringConstructCopy(&source->sourceId, &other->sourceId) == nullptr) return nullptr;
  source->show = other->show;
  source->encoder = other->encoder;
  source->paceSetUp = other->paceSetUp;
  source->encoderState = other->encoderState;
  source->reference = other->reference;
  return source;
}

void QelResourceManagerLocalSourceDestruct(QelResourceManagerLocalSource* source) {
  QelStringDestruct(&source->sourceId);
}
