// Helpers over the entity's transaction lists and its connections, shared by
// the entity's sources.
#pragma once

#include "Os/QelBasicVectors.h"
#include "Signaling/QelRemoteEntity.h"
#include "Signaling/QelTransaction.h"

namespace qel::signaling {

// Appends with a new reference; false when the list cannot grow.
bool PushWithReference(QelVector_QelVoidPtr* list, QelTransaction* transaction);
// Moves every entry of the source to the end of the destination; entries
// that find no room lose their reference and are told the send failed.
void MoveAll(QelVector_QelVoidPtr* destination, QelVector_QelVoidPtr* source);
// Drops the reference of every entry and empties the list.
void ReleaseAll(QelVector_QelVoidPtr* list);
// The outbound connection with an address, else the accepted one.
QelStackConnection* CurrentConnection(QelRemoteEntity* entity);
// Sends the open packet with its trailer; the entity's lock is held.
bool SendPacket(QelRemoteEntity* entity);
// Stops, destroys and returns a timer to the stack's timer pool.
void FreeTimer(QelProtocolStack* stack, QelTimer* timer);

}  // namespace qel::signaling
