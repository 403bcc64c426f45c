#include "Model/QelRoomContainers.h"

#include "Os/QelElementTraits.h"
#include "Os/QelStringTraits.h"
#include "Os/QelUnorderedDefine.h"

QEL_PLAIN_ELEMENT(QelRoomClearance)
QEL_RECORD_ELEMENT(QelRoomUserControl)

QEL_UNORDERED_DEFINE(QelString, QelRoomClearance)
QEL_VECTOR_DEFINE(QelPair_QelString__QelRoomClearance)
QEL_UNORDERED_DEFINE(QelString, QelRoomUserControl)
QEL_VECTOR_DEFINE(QelRoomUserControl)

namespace {

template <class Pair>
using PairTraits = qel::ElementTraits<Pair>;

}  // namespace

QelPair_QelString__QelRoomClearance* QelPair_QelString__QelRoomClearanceConstructCopy(
    QelPair_QelString__QelRoomClearance* pair, const QelPair_QelString__QelRoomClearance* other) {
  return PairTraits<QelPair_QelString__QelRoomClearance>::ConstructCopy(pair, other) ? pair : nullptr;
}

QelPair_QelString__QelRoomClearance* QelPair_QelString__QelRoomClearanceAssign(
    QelPair_QelString__QelRoomClearance* pair, const QelPair_QelString__QelRoomClearance* other) {
  return PairTraits<QelPair_QelString__QelRoomClearance>::Assign(pair, other) ? pair : nullptr;
}

void QelPair_QelString__QelRoomClearanceDestruct(QelPair_QelString__QelRoomClearance* pair) {
  QelStringDestruct(&pair->first);
}

QelPair_QelString__QelRoomUserControl* QelPair_QelString__QelRoomUserControlConstructCopy(
    QelPair_QelString__QelRoomUserControl* pair, const QelPair_QelString__QelRoomUserControl* other) {
  return PairTraits<QelPair_QelString__QelRoomUserControl>::ConstructCopy(pair, other) ? pair : nullptr;
}

QelPair_QelString__QelRoomUserControl* QelPair_QelString__QelRoomUserControlAssign(
    QelPair_QelString__QelRoomUserControl* pair, const QelPair_QelString__QelRoomUserControl* other) {
  return PairTraits<QelPair_QelString__QelRoomUserControl>::Assign(pair, other) ? pair : nullptr;
}

void QelPair_QelString__QelRoomUserControlDestruct(QelPair_QelString__QelRoomUserControl* pair) {
  QelRoomUserControlDestruct(&pair->second);
  QelStringDestruct(&pair->first);
}
