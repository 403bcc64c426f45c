// The conference-control (VUDU) signalling stack a SCIP stack embeds, as the
// SCIP stack uses it: started and stopped with it, given the SCIP listener's
// URI as a tunnel, handed the VUDU packets that arrive inside SCIP sessions,
// and asked for tunnel remotes and subscribers. The VUDU client provides the
// stack through a factory registered once per process; without one a SCIP
// stack runs without conference control.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelTimer.h"
#include "Signaling/QelRemoteEntity.h"
#include "Types/QelTypes.h"
#include "Utils/QelUri.h"

struct QelScipVuduStack;

// The three listener fields the SCIP stack's interface sets.
enum QelScipVuduListenerField : QelUint {
  QEL_SCIPVUDUFIELD_First = 0,
  QEL_SCIPVUDUFIELD_Second = 1,
  QEL_SCIPVUDUFIELD_Third = 2,  // also stores a context
};

struct QelScipVuduStackOps {
  QelBool (*start)(QelScipVuduStack* vudu);
  void (*stop)(QelScipVuduStack* vudu);
  void (*addTunnel)(QelScipVuduStack* vudu, const QelUri* uri);
  // A remote named by the session's remote name and a random tag, tunnelled
  // through the session; null when it cannot be made.
  void* (*createTunnelRemote)(QelScipVuduStack* vudu, const char* name, void* session, const char* resource);
  void* (*createSubscriber)(QelScipVuduStack* vudu, QelRemoteEntity* entity, QelTimerManager* timerManager);
  void (*processFromTunnel)(QelScipVuduStack* vudu, void* session, const char* content, QelSizeT length);
  void (*setListenerField)(QelScipVuduStack* vudu, QelUint field, void* value, void* context);
  void (*destroy)(QelScipVuduStack* vudu);
};

struct QelScipVuduStack {
  const QelScipVuduStackOps* ops;
};

// Null when the VUDU stack cannot be built.
typedef QelScipVuduStack* (*QelScipVuduStackFactory)(void* scipStack, QelTimerManager* timerManager,
                                                     QelAllocator* allocator);

// Stacks created afterwards embed a VUDU stack from this factory (null: none).
void QelScipSignalingSetVuduStackFactory(QelScipVuduStackFactory factory);
QelScipVuduStackFactory QelScipSignalingGetVuduStackFactory(void);
