// The local participant's application messages: the handlers the
// application registers by name (their names travel to the far end in the
// local session) and the names the far end listed in its own session, the
// only ones a message may be sent to. The local participant keeps one
// record under its lock.
#pragma once

#include "Os/QelNameSet.h"
#include "Os/QelNamedHandlerMap.h"

struct QelLocalParticipantMessages {
  QelUnordered_QelString__QelNamedHandler handlers;
  QelUnordered_QelString__QelVoidPtr recipients;
};

// Null when memory runs out, with everything built undone.
QelLocalParticipantMessages* QelLocalParticipantMessagesConstruct(QelLocalParticipantMessages* messages,
                                                                  QelAllocator* allocator);
void QelLocalParticipantMessagesDestruct(QelLocalParticipantMessages* messages);

// True when the handler was added or replaced the one under that name; the
// handler later gets the name, the two values, `context` and the local
// participant.
QelBool QelLocalParticipantMessagesRegister(QelLocalParticipantMessages* messages, const char* name,
                                            QelNamedHandlerCallback handler, void* context);
QelBool QelLocalParticipantMessagesGetHandlerNames(QelLocalParticipantMessages* messages, QelVector_QelString* names);
// A message from the far end; one for a name nobody registered is dropped.
void QelLocalParticipantMessagesDeliver(QelLocalParticipantMessages* messages, const char* name, QelUint first,
                                        QelUint second, void* participant);

// The far end's list replaces the previous one; false when memory ran out,
// and then no message may be sent until a later list arrives.
QelBool QelLocalParticipantMessagesSetRecipients(QelLocalParticipantMessages* messages,
                                                 const QelVector_QelString* names);
// The far end is gone: nobody may be reached until the next one lists names.
void QelLocalParticipantMessagesForgetRecipients(QelLocalParticipantMessages* messages);
QelBool QelLocalParticipantMessagesMayReach(QelLocalParticipantMessages* messages, const char* name);
