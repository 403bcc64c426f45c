// One ICE generation of a media stream: the first one and one more per ICE
// restart. It holds the components, the credentials in use on both sides,
// the gathering and checking states and the callbacks that report them.
#pragma once

#include "Ice/QelIceComponent.h"
#include "Ice/QelIceTypes.h"
#include "Net/QelSocketAddress.h"
#include "Os/QelCallbackGuard.h"
#include "Os/QelList.h"
#include "Os/QelString.h"
#include "Os/QelTimer.h"

// Reports progress (complete false) and the end (complete true) of gathering.
typedef void (*QelIceGatheringCallback)(QelIceMediaStream* stream, QelBool complete, QelBool success,
                                        QelIceInstanceReference* instance, void* userData);
// Reports the end of connectivity checking, once.
typedef void (*QelIceCheckingCallback)(QelIceMediaStream* stream, QelBool success, QelIceInstanceReference* instance,
                                       void* userData);

QEL_LIST_DECLARE(QelSharedPtr_QelIceStreamInstance)

enum QelIceProgressState : QelUint8 {
  QEL_ICEPROGRESS_Startup = 0,
  QEL_ICEPROGRESS_Running = 1,
  QEL_ICEPROGRESS_Finished = 2,
};

struct QelIceStreamInstance {
  QelVector_QelIceComponent components;
  QelUint activeComponentCount;  // components above it are neither gathered nor checked
  QelString localUfrag;
  QelString localPassword;
  QelString remoteUfrag;  // empty until the remote state is set
  QelString remotePassword;
  QelUint64 tieBreaker;
  QelUint8 gatheringState;  // QelIceProgressState
  QelUint8 checkingState;   // QelIceProgressState
  QelTimer nominationTimer;
  QelTimer closeUnselectedTimer;
  QelTimer retireTimer;
  QelIceGatheringCallback gatheringCallback;
  void* gatheringUserData;
  QelIceCheckingCallback checkingCallback;
  void* checkingUserData;
  QelWeakPtr_QelIceStreamInstance self;
  QelListNode_QelSharedPtr_QelIceStreamInstance* retiredNode;  // in the stream's retired list, or null
  QelUint instanceNumber;
  QelIceMediaStream* stream;
  QelCallbackGuard guard;  // entered by every timer and endpoint callback
  QelSocketAddress stunServerIpv4;
  QelSocketAddress stunServerIpv6;
  QelUint8 hasStunServerIpv4;
  QelUint8 hasStunServerIpv6;
  QelUint8 controlling;
  QelUint8 remoteStateSet;
  QelUint8 remoteFullIce;  // the peer does ICE (gave credentials)
  QelUint8 remoteLite;
  QelAllocator* allocator;
};

// The component of a 1-based id, or null outside 1..component count.
QelIceComponent* QelIceStreamInstanceGetComponent(QelIceStreamInstance* instance, QelUint componentId);
QelUint QelIceStreamInstanceGetComponentCount(const QelIceStreamInstance* instance);
