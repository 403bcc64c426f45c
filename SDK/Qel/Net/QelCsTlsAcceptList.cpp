#include "Net/QelCsTlsAcceptList.h"

#include "Net/Private/QelCsTlsTransportOpenSslPrivate.h"
#include "Net/QelCsTlsTransportConnection.h"
#include "Os/QelListDefine.h"
#include "Os/QelTimeInline.h"

namespace qel {
template <>
struct ElementTraits<QelCsTlsTransportConnectionPtr> : PlainElementTraits<QelCsTlsTransportConnectionPtr> {};
}  // namespace qel

QEL_LIST_DEFINE(QelCsTlsTransportConnectionPtr)

namespace {

using CsTlsAcceptListNode = QelListNode_QelCsTlsTransportConnectionPtr;
using List = QelList_QelCsTlsTransportConnectionPtr;

// Destroys the connections of a list taken out of the accept list; they are
// no longer listed, so each is destroyed exactly once.
void DestroyAll(List* taken) {
  for (CsTlsAcceptListNode* node = QelList_QelCsTlsTransportConnectionPtrBegin(taken);
       node != QelList_QelCsTlsTransportConnectionPtrEnd(taken);
       node = QelList_QelCsTlsTransportConnectionPtrNext(node)) {
    QelCsTlsTransportConnectionDestroy(node->element);
  }
  QelList_QelCsTlsTransportConnectionPtrDestruct(taken);
}

// Moves out of the list every connection of `socket` (of any socket when
// null). Those still handshaking are closed and collected in `taken` for
// the caller to destroy; the others already belong to whoever closed or
// opened them. Called with the list's mutex held.
void TakeConnections(QelCsTlsAcceptList* list, const QelCsTlsTransportSocket* socket, List* taken) {
  CsTlsAcceptListNode* node = QelList_QelCsTlsTransportConnectionPtrBegin(&list->connections);
  while (node != QelList_QelCsTlsTransportConnectionPtrEnd(&list->connections)) {
    CsTlsAcceptListNode* next = QelList_QelCsTlsTransportConnectionPtrNext(node);
    QelCsTlsTransportConnection* connection = node->element;
    if (socket == nullptr || connection->socket == socket) {
      connection->acceptListNode = nullptr;
      QelMutexLock(&connection->mutex);
      const QelBool stillAccepting = connection->state == QEL_CSTLSCONNECTIONSTATE_TlsAccepting;
      if (stillAccepting) connection->state = QEL_CSTLSCONNECTIONSTATE_Closed;
      QelMutexUnlock(&connection->mutex);
      if (stillAccepting) {
        QelList_QelCsTlsTransportConnectionPtrSplice(taken, QelList_QelCsTlsTransportConnectionPtrEnd(taken),
                                                     &list->connections, node, next);
      } else {
        QelList_QelCsTlsTransportConnectionPtrErase(&list->connections, node);
      }
    }
    node = next;
  }
}

}  // namespace

QelCsTlsAcceptList* QelCsTlsAcceptListConstruct(QelCsTlsAcceptList* list, QelTimerManager* timerManager,
                                                QelAllocator* allocator) {
  if (QelMutexConstruct(&list->mutex) == nullptr) return nullptr;
  QelList_QelCsTlsTransportConnectionPtrConstruct(&list->connections, allocator);
  list->stopping = false;
  list->hasTimer = timerManager != nullptr;
  if (!list->hasTimer) return list;
  QelTimerConstruct(&list->cleanupTimer, QelCsTlsTransportAcceptListCheck, list, timerManager);
  if (!QelTimerStart(&list->cleanupTimer, QEL_CSTLS_ACCEPT_CHECK_INTERVAL)) {
    QelTimerDestruct(&list->cleanupTimer);
    QelList_QelCsTlsTransportConnectionPtrDestruct(&list->connections);
    QelMutexDestruct(&list->mutex);
    return nullptr;
  }
  return list;
}

void QelCsTlsAcceptListDestruct(QelCsTlsAcceptList* list) {
  QelMutexLock(&list->mutex);
  list->stopping = true;
  QelMutexUnlock(&list->mutex);
  if (list->hasTimer) QelTimerStop(&list->cleanupTimer);
  List taken;
  QelList_QelCsTlsTransportConnectionPtrConstruct(
      &taken, QelList_QelCsTlsTransportConnectionPtrGetAllocator(&list->connections));
  QelMutexLock(&list->mutex);
  TakeConnections(list, nullptr, &taken);
  QelMutexUnlock(&list->mutex);
  DestroyAll(&taken);
  if (list->hasTimer) QelTimerDestruct(&list->cleanupTimer);
  QelList_QelCsTlsTransportConnectionPtrDestruct(&list->connections);
  QelMutexDestruct(&list->mutex);
}

void QelCsTlsAcceptListDestroySocketConnections(QelCsTlsAcceptList* list, const QelCsTlsTransportSocket* socket) {
  List taken;
  QelList_QelCsTlsTransportConnectionPtrConstruct(
      &taken, QelList_QelCsTlsTransportConnectionPtrGetAllocator(&list->connections));
  QelMutexLock(&list->mutex);
  TakeConnections(list, socket, &taken);
  QelMutexUnlock(&list->mutex);
  DestroyAll(&taken);
}

QelBool QelCsTlsTransportAcceptListAdd(QelCsTlsAcceptList* list, QelCsTlsTransportConnection* connection) {
  qel::MutexLock lock(&list->mutex);
  CsTlsAcceptListNode* node = QelList_QelCsTlsTransportConnectionPtrInsert(
      &list->connections, QelList_QelCsTlsTransportConnectionPtrEnd(&list->connections), &connection);
  if (node == nullptr) return false;
  connection->acceptListNode = node;
  return true;
}

void QelCsTlsTransportAcceptListRemove(QelCsTlsAcceptList* list, QelCsTlsTransportConnection* connection) {
  qel::MutexLock lock(&list->mutex);
  CsTlsAcceptListNode* node = static_cast<CsTlsAcceptListNode*>(connection->acceptListNode);
  if (node == nullptr) return;
  connection->acceptListNode = nullptr;
  QelList_QelCsTlsTransportConnectionPtrErase(&list->connections, node);
}

void QelCsTlsTransportAcceptListFailExpiredConnections(QelCsTlsAcceptList* list, QelTime now) {
  List expired;
  QelList_QelCsTlsTransportConnectionPtrConstruct(
      &expired, QelList_QelCsTlsTransportConnectionPtrGetAllocator(&list->connections));
  QelMutexLock(&list->mutex);
  while (!list->stopping) {
    CsTlsAcceptListNode* node = QelList_QelCsTlsTransportConnectionPtrBegin(&list->connections);
    if (node == QelList_QelCsTlsTransportConnectionPtrEnd(&list->connections)) break;
    QelCsTlsTransportConnection* connection = node->element;
    if (now - connection->creationTime < QEL_CSTLS_ACCEPT_MAX_AGE) break;  // the rest are younger
    connection->acceptListNode = nullptr;
    // Whoever moves a connection out of TlsAccepting owns its destruction.
    QelMutexLock(&connection->mutex);
    const QelBool stillAccepting = connection->state == QEL_CSTLSCONNECTIONSTATE_TlsAccepting;
    if (stillAccepting) connection->state = QEL_CSTLSCONNECTIONSTATE_Closed;
    QelMutexUnlock(&connection->mutex);
    if (stillAccepting) {
      // The node itself moves: collecting needs no memory and cannot fail.
      QelList_QelCsTlsTransportConnectionPtrSplice(&expired, QelList_QelCsTlsTransportConnectionPtrEnd(&expired),
                                                   &list->connections, node,
                                                   QelList_QelCsTlsTransportConnectionPtrNext(node));
    } else {
      QelList_QelCsTlsTransportConnectionPtrErase(&list->connections, node);
    }
  }
  QelMutexUnlock(&list->mutex);
  DestroyAll(&expired);
}

void QelCsTlsTransportAcceptListCheck(QelTimer* timer, void* data) {
  auto* list = static_cast<QelCsTlsAcceptList*>(data);
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Debug, "AcceptListCheck: checking for expired connections");
  QelCsTlsTransportAcceptListFailExpiredConnections(list, QelTimeGetCurrentMonotonicTime());
  QelMutexLock(&list->mutex);
  const QelBool stopping = list->stopping;
  QelMutexUnlock(&list->mutex);
  if (!stopping) QelTimerStart(timer, QEL_CSTLS_ACCEPT_CHECK_INTERVAL);
}
