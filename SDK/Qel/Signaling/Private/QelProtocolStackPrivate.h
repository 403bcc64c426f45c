// The stack's list of unbound accepted connections and the look-up of its
// remote map, shared by the stack's sources.
#pragma once

#include "Signaling/QelProtocolStack.h"

namespace qel::signaling {

void AppendNewConnection(QelProtocolStack* stack, QelStackConnection* connection);
void UnlinkNewConnection(QelStackConnection* connection);
// The oldest unbound connection, or null.
QelStackConnection* FirstNewConnection(QelProtocolStack* stack);
// Under the stack's lock: the entity of the URI, or null.
QelRemoteEntity* LookUpRemote(QelProtocolStack* stack, const char* uri);
// Under the stack's lock: the listener whose socket is this one, or null.
QelProtocolStackListener* ListenerOfSocket(QelProtocolStack* stack, QelTransportSocketBase* socket);
// Under the stack's lock: constructs an entity and enters it in the map; it
// carries one reference, the caller's.
QelRemoteEntity* InsertRemote(QelProtocolStack* stack, const char* uri, const QelString* localName,
                              const QelProtocolStackConfig* config, QelTransport* transport,
                              QelTransportSocketBase* socket, const QelTransportAddress* address);

}  // namespace qel::signaling
