#include "Session/QelMediaState.h"

void QelMediaStateClear(QelMediaState* state) { *state = QelMediaState{}; }

QelMediaState* QelMediaStateConstructCopy(QelMediaState* state, const QelMediaState* other) {
  *state = *other;
  return state;
}

QelMediaState* QelMediaStateAssign(QelMediaState* state, const QelMediaState* other) {
  *state = *other;
  return state;
}

void QelMediaStateMerge(QelMediaState* state, const QelMediaState* other) {
  if (other->value1Present) {
    state->value1 = other->value1;
    state->value1Present = 1;
  }
  if (other->value2Present) {
    state->value2 = other->value2;
    state->value2Present = 1;
  }
  if (other->value3Present) {
    state->value3 = other->value3;
    state->value3Present = 1;
  }
}

void QelMediaStateClearPresence(QelMediaState* state) {
  state->value1Present = 0;
  state->value2Present = 0;
  state->value3Present = 0;
}

QelBool QelMediaStateIsEmpty(const QelMediaState* state) {
  return !state->value1Present && !state->value2Present && !state->value3Present;
}
