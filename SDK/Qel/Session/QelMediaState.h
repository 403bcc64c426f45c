// A participant's media state: three optional small codes that rooms, the
// room media state of the XMPP client and the conference control client
// interpret. Changes accumulate by merging while a request is in flight.
#pragma once

#include "Types/QelTypes.h"

struct QelMediaState {
  QelUint8 value1;
  QelUint8 value1Present;
  QelUint8 value2;
  QelUint8 value2Present;
  QelUint8 value3;
  QelUint8 value3Present;
};

void QelMediaStateClear(QelMediaState* state);
QelMediaState* QelMediaStateConstructCopy(QelMediaState* state, const QelMediaState* other);
QelMediaState* QelMediaStateAssign(QelMediaState* state, const QelMediaState* other);
// Takes over every value the other marks present.
void QelMediaStateMerge(QelMediaState* state, const QelMediaState* other);
// Forgets which values are present; the values stay.
void QelMediaStateClearPresence(QelMediaState* state);
QelBool QelMediaStateIsEmpty(const QelMediaState* state);
