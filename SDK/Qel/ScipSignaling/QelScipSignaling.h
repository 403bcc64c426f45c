// The SCIP signalling endpoint: URIs, the protocol binding on the transaction
// stack, the signalling stack, its dialogs, client registration and the server
// side of registration and subscription.
#pragma once

#include "ScipSignaling/QelScipDialog.h"
#include "ScipSignaling/QelScipProtocol.h"
#include "ScipSignaling/QelScipRefCounted.h"
#include "ScipSignaling/QelScipServerConnector.h"
#include "ScipSignaling/QelScipSessionDialog.h"
#include "ScipSignaling/QelScipSignalingConnection.h"
#include "ScipSignaling/QelScipSignalingCore.h"
#include "ScipSignaling/QelScipSignalingDispatch.h"
#include "ScipSignaling/QelScipSignalingModule.h"
#include "ScipSignaling/QelScipSignalingStack.h"
#include "ScipSignaling/QelScipSubscriptionDialog.h"
#include "ScipSignaling/QelScipUri.h"
#include "ScipSignaling/QelScipVuduStack.h"
