#include "Client/Conference/QelLocalParticipantMessages.h"

QelLocalParticipantMessages* QelLocalParticipantMessagesConstruct(QelLocalParticipantMessages* messages,
                                                                  QelAllocator* allocator) {
  if (QelUnordered_QelString__QelNamedHandlerConstructDefault(&messages->handlers, allocator, allocator) == nullptr) {
    return nullptr;
  }
  if (QelNameSetConstruct(&messages->recipients, allocator, allocator) == nullptr) {
    QelUnordered_QelString__QelNamedHandlerDestruct(&messages->handlers);
    return nullptr;
  }
  return messages;
}

void QelLocalParticipantMessagesDestruct(QelLocalParticipantMessages* messages) {
  QelNameSetDestruct(&messages->recipients);
  QelUnordered_QelString__QelNamedHandlerDestruct(&messages->handlers);
}

QelBool QelLocalParticipantMessagesRegister(QelLocalParticipantMessages* messages, const char* name,
                                            QelNamedHandlerCallback handler, void* context) {
  const QelInt added = QelNamedHandlerMapAdd(&messages->handlers, name, handler, context);
  return added == 0 || (added == 1 && QelNamedHandlerMapReplace(&messages->handlers, name, handler, context) == 0);
}

QelBool QelLocalParticipantMessagesGetHandlerNames(QelLocalParticipantMessages* messages, QelVector_QelString* names) {
  return QelNamedHandlerMapGetNames(&messages->handlers, names);
}

void QelLocalParticipantMessagesDeliver(QelLocalParticipantMessages* messages, const char* name, QelUint first,
                                        QelUint second, void* participant) {
  QelNamedHandlerMapInvoke(&messages->handlers, name, first, second, participant);
}

QelBool QelLocalParticipantMessagesSetRecipients(QelLocalParticipantMessages* messages,
                                                 const QelVector_QelString* names) {
  QelLocalParticipantMessagesForgetRecipients(messages);
  for (const QelString* name = names->begin; name != names->end; ++name) {
    if (QelNameSetAdd(&messages->recipients, QelStringCStr(name)) == 2) {
      QelLocalParticipantMessagesForgetRecipients(messages);
      return false;
    }
  }
  return true;
}

void QelLocalParticipantMessagesForgetRecipients(QelLocalParticipantMessages* messages) {
  QelUnordered_QelString__QelVoidPtrClear(&messages->recipients);
}

QelBool QelLocalParticipantMessagesMayReach(QelLocalParticipantMessages* messages, const char* name) {
  return QelNameSetContains(&messages->recipients, name);
}
