// The SCIP signalling endpoint: URIs, the protocol binding on the transaction
// stack, the signalling stack, its dialogs, client registration and the server
// side of registration and subscription.
#pragma once

#include "ScipSignaling/QelScipProtocol.h"
#include "ScipSignaling/QelScipSignalingModule.h"
#include "ScipSignaling/QelScipUri.h"
