#include "Net/QelAsyncSender.h"

#include "Net/Private/QelNetLog.h"
#include "Net/QelSocket.h"
#include "Os/QelTimeInline.h"

namespace {

constexpr QelTime kMillisecond = 1000000;

unsigned SocketHandle(const QelAsyncSender* sender) { return static_cast<unsigned>(sender->listener->socket->handle); }

void ClearWritable(QelSocketListener* listener) {
  if (listener != nullptr) QelSocketListenerSetCallback(listener, nullptr, QEL_SOCKETCONDITION_Writable, nullptr);
}

// Watches the socket for writing while data wait. Lock held.
bool Arm(QelAsyncSender* sender, const char* prefix) {
  if (!QelSocketListenerSetCallback(sender->listener, AsyncSenderSendReady, QEL_SOCKETCONDITION_Writable, sender)) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "%sSet listener callback failed.", prefix);
    return false;
  }
  if (!QelSocketListenerSetNegativeCallback(sender->listener, AsyncSenderSendBlocked, QEL_SOCKETCONDITION_Writable,
                                            sender)) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "%sSet negative listener callback failed.", prefix);
    ClearWritable(sender->listener);
    return false;
  }
  return true;
}

void CloseNow(QelAsyncSender* sender) {
  ClearWritable(sender->listener);
  sender->congestionStart = QEL_TIME_INFINITE;
  sender->closeCallback(sender, 0);
}

}  // namespace

QelAsyncSender* QelAsyncSenderConstruct(QelAsyncSender* sender, QelSocketListener* listener,
                                        QelAsyncSenderCloseCallback closeCallback, void* owner,
                                        QelAllocator* allocator) {
  QelMutexConstruct(&sender->lock);
  QelStringConstructDefault(&sender->buffer, allocator);
  sender->maxBufferSize = QEL_ASYNCSENDER_DEFAULT_MAX_BUFFER_SIZE;
  sender->state = QEL_ASYNCSENDER_STATE_Open;
  sender->listener = listener;
  sender->closeCallback = closeCallback;
  sender->owner = owner;
  sender->waitStart = QEL_TIME_INFINITE;
  sender->congestionStart = QEL_TIME_INFINITE;
  return sender;
}

void QelAsyncSenderDestruct(QelAsyncSender* sender) {
  if (!QelStringIsEmpty(&sender->buffer)) {
    const QelTime waited =
        sender->waitStart == QEL_TIME_INFINITE ? 0 : QelTimeGetCurrentMonotonicTime() - sender->waitStart;
    QEL_NET_LOG(QEL_LOGLEVEL_Warning, TransportCategory,
                "Async sender being destructed. Waited for %lld.%06ld ms to send %lu bytes",
                static_cast<long long>(waited / kMillisecond), static_cast<long>(waited % kMillisecond),
                static_cast<unsigned long>(QelStringLength(&sender->buffer)));
  }
  QelAsyncSenderAbort(sender);
  QelStringDestruct(&sender->buffer);
  QelMutexDestruct(&sender->lock);
}

QelBool QelAsyncSenderSetSocketListener(QelAsyncSender* sender, QelSocketListener* listener) {
  if (listener == sender->listener) return true;
  sender->congestionStart = QEL_TIME_INFINITE;
  ClearWritable(sender->listener);
  qel::MutexLock lock(&sender->lock);
  sender->listener = listener;
  if (listener == nullptr || sender->state == QEL_ASYNCSENDER_STATE_Closed || QelStringIsEmpty(&sender->buffer)) {
    return true;
  }
  return Arm(sender, "");
}

QelBool QelAsyncSenderSetMaxBufferSize(QelAsyncSender* sender, QelUint bytes) {
  qel::MutexLock lock(&sender->lock);
  sender->maxBufferSize = bytes;
  return true;
}

QelBool QelAsyncSenderSendMsg(QelAsyncSender* sender, const QelTransportBuffer* buffers, QelSizeT count) {
  qel::MutexLock lock(&sender->lock);
  if (sender->state != QEL_ASYNCSENDER_STATE_Open) return false;
  QelSizeT total = 0;
  for (QelSizeT i = 0; i < count; ++i) total += buffers[i].length;
  const QelSizeT old = QelStringLength(&sender->buffer);
  if (total > sender->maxBufferSize || old + total > sender->maxBufferSize) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory,
                "Send failed. Send buffer for async sender %p full: requested send capacity %zu (%zu old + %zu new) > "
                "max buffer size %zu.",
                static_cast<void*>(sender), old + total, old, total, static_cast<QelSizeT>(sender->maxBufferSize));
    return false;
  }
  if (!QelStringReserve(&sender->buffer, old + total)) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory,
                "Send failed. String reserve for async sender %p buffer capacity %zu failed.",
                static_cast<void*>(sender), old + total);
    return false;
  }
  for (QelSizeT i = 0; i < count; ++i) {
    QelStringAppendCStrLen(&sender->buffer, static_cast<const char*>(buffers[i].data), buffers[i].length);
  }
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, AsyncSenderCategory, "Adding %lu bytes to send buffer",
              static_cast<unsigned long>(total));
  if (old != 0 || sender->listener == nullptr) return true;
  sender->waitStart = QelTimeGetCurrentMonotonicTime();
  if (!Arm(sender, "Send failed. ")) {
    QelStringClear(&sender->buffer);
    sender->waitStart = QEL_TIME_INFINITE;
    return false;
  }
  return true;
}

void AsyncSenderSendReady(QelSocketListener*, void* data) {
  QelAsyncSender* sender = static_cast<QelAsyncSender*>(data);
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  QelMutexLock(&sender->lock);
  const QelTime waited =
      sender->waitStart == QEL_TIME_INFINITE || now < sender->waitStart ? 0 : now - sender->waitStart;
  if (sender->congestionStart != QEL_TIME_INFINITE) {
    const QelTime congested = now - sender->congestionStart;
    QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "Socket congestion cleared after %lld.%06ld ms on socket %u",
                static_cast<long long>(congested / kMillisecond), static_cast<long>(congested % kMillisecond),
                SocketHandle(sender));
    sender->congestionStart = QEL_TIME_INFINITE;
  }
  const QelSizeT buffered = QelStringLength(&sender->buffer);
  QelSizeT sent = 0;
  QelSocketStatus status = QelSocketSend(sender->listener->socket, QelStringCStr(&sender->buffer), buffered, 0, &sent);
  // A writable report does not promise room: nothing sent, try again later.
  if (status == QEL_SOCKETSTATUS_WouldBlock) status = QEL_SOCKETSTATUS_Ok;
  QEL_NET_LOG(QEL_LOGLEVEL_Sent, AsyncSenderCategory,
              "Send ready called after %lld.%06ld ms. Bytes sent: %lu, remaining: %lu",
              static_cast<long long>(waited / kMillisecond), static_cast<long>(waited % kMillisecond),
              static_cast<unsigned long>(sent), static_cast<unsigned long>(buffered - sent));
  if (status != QEL_SOCKETSTATUS_Ok) {
    QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "Send %lu bytes to socket %u failed: %s",
                static_cast<unsigned long>(buffered), SocketHandle(sender), QelSocketStatusToString(status));
    const bool wasClosed = sender->state == QEL_ASYNCSENDER_STATE_Closed;
    sender->state = QEL_ASYNCSENDER_STATE_Closed;
    QelMutexUnlock(&sender->lock);
    if (!wasClosed) DoClose(sender, status);
    return;
  }
  QEL_NET_LOG(QEL_LOGLEVEL_Sent, AsyncSenderCategory, "Sent %lu bytes (of %lu buffered) on async sender to socket %u",
              static_cast<unsigned long>(sent), static_cast<unsigned long>(buffered), SocketHandle(sender));
  QelStringErase(&sender->buffer, 0, sent);
  if (!QelStringIsEmpty(&sender->buffer)) {
    if (!QelSocketListenerSetNegativeCallback(sender->listener, AsyncSenderSendBlocked, QEL_SOCKETCONDITION_Writable,
                                              sender)) {
      QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory,
                  "Error setting negative write callback for async sender on socket %u", SocketHandle(sender));
    }
    sender->waitStart = now;
    QelMutexUnlock(&sender->lock);
    return;
  }
  sender->waitStart = QEL_TIME_INFINITE;
  const bool closing = sender->state == QEL_ASYNCSENDER_STATE_Closing;
  if (closing) {
    sender->state = QEL_ASYNCSENDER_STATE_Closed;
  } else {
    ClearWritable(sender->listener);
  }
  QelMutexUnlock(&sender->lock);
  if (closing) DoClose(sender, QEL_SOCKETSTATUS_Ok);
}

void AsyncSenderSendBlocked(QelSocketListener*, void* data) {
  QelAsyncSender* sender = static_cast<QelAsyncSender*>(data);
  qel::MutexLock lock(&sender->lock);
  if (sender->congestionStart == QEL_TIME_INFINITE) sender->congestionStart = QelTimeGetCurrentMonotonicTime();
  QEL_NET_LOG(QEL_LOGLEVEL_Warning, TransportCategory, "Socket %u congested, %lu bytes buffered", SocketHandle(sender),
              static_cast<unsigned long>(QelStringLength(&sender->buffer)));
  QelSocketListenerSetNegativeCallback(sender->listener, nullptr, QEL_SOCKETCONDITION_Writable, nullptr);
}

void DoClose(QelAsyncSender* sender, QelInt status) {
  ClearWritable(sender->listener);
  if (status != 0) {
    QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "Abnormal async sender close: %s",
                QelSocketStatusToString(status));
  }
  sender->congestionStart = QEL_TIME_INFINITE;
  sender->closeCallback(sender, status);
}

void QelAsyncSenderClose(QelAsyncSender* sender) {
  QelMutexLock(&sender->lock);
  if (sender->state != QEL_ASYNCSENDER_STATE_Open) {
    QelMutexUnlock(&sender->lock);
    return;
  }
  if (!QelStringIsEmpty(&sender->buffer)) {
    sender->state = QEL_ASYNCSENDER_STATE_Closing;
    QelMutexUnlock(&sender->lock);
    return;
  }
  sender->state = QEL_ASYNCSENDER_STATE_Closed;
  QelMutexUnlock(&sender->lock);
  CloseNow(sender);
}

void QelAsyncSenderAbort(QelAsyncSender* sender) {
  QelMutexLock(&sender->lock);
  const bool wasClosed = sender->state == QEL_ASYNCSENDER_STATE_Closed;
  sender->state = QEL_ASYNCSENDER_STATE_Closed;
  QelMutexUnlock(&sender->lock);
  if (!wasClosed) CloseNow(sender);
}
