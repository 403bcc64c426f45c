// The signalling transaction stack: a protocol stack of remote entities that
// exchange numbered requests and responses over the network transports,
// retransmitting over datagrams, suppressing duplicates and timing out, with
// the framed XML stream as its protocol.
#pragma once

#include "Signaling/QelProtocolStack.h"
#include "Signaling/QelProtocolStackConfig.h"
#include "Signaling/QelRemoteEntity.h"
#include "Signaling/QelSignalingModule.h"
#include "Signaling/QelStackConnection.h"
#include "Signaling/QelTransaction.h"
#include "Signaling/QelTransactionManager.h"
#include "Signaling/QelTransactionStatistics.h"
#include "Signaling/QelZoketProtocol.h"
