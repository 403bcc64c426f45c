#include "MediaSession/QelClientMediaSessionStartupState.h"

namespace {

void StartupStatePhaseStarted(QelUint8* flag, QelUint* started) {
  *flag = 1;
  ++*started;
}

QelBool StartupStatePhaseCompleted(QelUint8* flag, QelUint* started, QelUint* completed) {
  if (*completed >= *started) return false;
  if (++*completed < *started) return false;
  *started = 0;
  *completed = 0;
  *flag = 0;
  return true;
}

}  // namespace

QelClientMediaSessionStartupState* QelClientMediaSessionStartupStateConstruct(QelClientMediaSessionStartupState* state,
                                                                              QelAllocator* allocator) {
  state->startupInProgress = 0;
  state->checkingInProgress = 0;
  state->connectionsStarted = 0;
  state->connectionsGathered = 0;
  state->connectionsChecking = 0;
  state->connectionsChecked = 0;
  QelVector_QelTransportAddressConstructDefault(&state->bufferedLocalAddresses, allocator);
  return state;
}

void QelClientMediaSessionStartupStateDestruct(QelClientMediaSessionStartupState* state) {
  QelVector_QelTransportAddressDestruct(&state->bufferedLocalAddresses);
}

void QelClientMediaSessionStartupStateGatheringStarted(QelClientMediaSessionStartupState* state) {
  StartupStatePhaseStarted(&state->startupInProgress, &state->connectionsStarted);
}

void QelClientMediaSessionStartupStateCheckingStarted(QelClientMediaSessionStartupState* state) {
  StartupStatePhaseStarted(&state->checkingInProgress, &state->connectionsChecking);
}

QelBool QelClientMediaSessionStartupStateGatheringCompleted(QelClientMediaSessionStartupState* state) {
  return StartupStatePhaseCompleted(&state->startupInProgress, &state->connectionsStarted, &state->connectionsGathered);
}

QelBool QelClientMediaSessionStartupStateCheckingCompleted(QelClientMediaSessionStartupState* state) {
  return StartupStatePhaseCompleted(&state->checkingInProgress, &state->connectionsChecking,
                                    &state->connectionsChecked);
}
