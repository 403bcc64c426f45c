// The send side of a stream connection. Callers on any thread hand it
// messages; it copies them into one buffer and writes the buffer from the
// socket engine's thread whenever the engine reports the socket writable, so
// every write of a connection happens on its network thread, in order. It
// reports congestion, bounds the buffer, and closes gracefully after flushing.
#pragma once

#include "Net/QelSocketListener.h"
#include "Net/QelTransportBuffer.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Os/QelTime.h"
#include "Types/QelTypes.h"

struct QelAsyncSender;

// Runs once, on the transition into closed, outside the sender's lock.
typedef void (*QelAsyncSenderCloseCallback)(QelAsyncSender* sender, QelInt status);

enum QelAsyncSenderState : QelInt {
  QEL_ASYNCSENDER_STATE_Open = 0,
  QEL_ASYNCSENDER_STATE_Closing = 1,  // closes when the buffer drains
  QEL_ASYNCSENDER_STATE_Closed = 2,
};

constexpr QelUint QEL_ASYNCSENDER_DEFAULT_MAX_BUFFER_SIZE = 0xA00000;  // 10 MiB

struct QelAsyncSender {
  QelMutex lock;
  QelString buffer;  // bytes the socket has not accepted yet, in order
  QelUint maxBufferSize;
  QelInt state;                 // a QelAsyncSenderState
  QelSocketListener* listener;  // none until the connection is connected
  QelAsyncSenderCloseCallback closeCallback;
  void* owner;
  QelTime waitStart;        // since when buffered data wait; QEL_TIME_INFINITE when none
  QelTime congestionStart;  // QEL_TIME_INFINITE when not congested
};

QelAsyncSender* QelAsyncSenderConstruct(QelAsyncSender* sender, QelSocketListener* listener,
                                        QelAsyncSenderCloseCallback closeCallback, void* owner,
                                        QelAllocator* allocator);
// Discards waiting data (with a WARNING) and closes at once.
void QelAsyncSenderDestruct(QelAsyncSender* sender);
QelBool QelAsyncSenderSetSocketListener(QelAsyncSender* sender, QelSocketListener* listener);
QelBool QelAsyncSenderSetMaxBufferSize(QelAsyncSender* sender, QelUint bytes);
// Takes the whole message or nothing: false when closing or closed, or when
// the buffer would exceed its maximum.
QelBool QelAsyncSenderSendMsg(QelAsyncSender* sender, const QelTransportBuffer* buffers, QelSizeT count);
// Graceful: closes once the buffered data are sent.
void QelAsyncSenderClose(QelAsyncSender* sender);
// Immediate: buffered data are not sent.
void QelAsyncSenderAbort(QelAsyncSender* sender);

// The engine callbacks, with the sender as user data, and the end of the
// sender's life on the network thread.
void AsyncSenderSendReady(QelSocketListener* listener, void* sender);
void AsyncSenderSendBlocked(QelSocketListener* listener, void* sender);
void DoClose(QelAsyncSender* sender, QelInt status);
