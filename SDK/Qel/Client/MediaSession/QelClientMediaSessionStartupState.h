// How far the media start-up of a session has got: address gathering and
// connectivity checks run over several connections at once, and each phase
// ends when every connection that began it has reported back. Local addresses
// the application sets while ICE is busy wait here until it is not.
#pragma once

#include "Net/QelTransportAddress.h"

struct QelClientMediaSessionStartupState {
  QelUint8 startupInProgress;   // address gathering runs
  QelUint8 checkingInProgress;  // connectivity checks run
  QelUint connectionsStarted;
  QelUint connectionsGathered;
  QelUint connectionsChecking;
  QelUint connectionsChecked;
  QelVector_QelTransportAddress bufferedLocalAddresses;
};

QelClientMediaSessionStartupState* QelClientMediaSessionStartupStateConstruct(QelClientMediaSessionStartupState* state,
                                                                              QelAllocator* allocator);
void QelClientMediaSessionStartupStateDestruct(QelClientMediaSessionStartupState* state);

// One more connection began gathering (or checking).
void QelClientMediaSessionStartupStateGatheringStarted(QelClientMediaSessionStartupState* state);
void QelClientMediaSessionStartupStateCheckingStarted(QelClientMediaSessionStartupState* state);
// One connection reported back; true when that ended the phase (its counters
// return to 0 and its flag clears). A report while no connection of the
// phase is outstanding is ignored and answers false, so that a late or
// repeated report can neither end the next phase early nor keep it open.
QelBool QelClientMediaSessionStartupStateGatheringCompleted(QelClientMediaSessionStartupState* state);
QelBool QelClientMediaSessionStartupStateCheckingCompleted(QelClientMediaSessionStartupState* state);
