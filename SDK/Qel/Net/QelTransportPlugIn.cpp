#include "Net/QelTransportPlugIn.h"

#include "Net/QelSocketStatus.h"

QelTransportPlugIn* QelTransportPlugInConstruct(
    QelTransportPlugIn* table, QelTransportCreateSocketFunction createSocket,
    QelTransportCreateSocketPairFunction createSocketPair, QelTransportDestroySocketFunction destroySocket,
    QelTransportInitAddressFunction initAddress,
    QelTransportConstructAddressFromSocketAddressFunction constructAddressFromSocketAddress,
    QelTransportConstructAddressFromStringFunction constructAddressFromString,
    QelTransportCopyAddressPlugInDataFunction copyAddressPlugInData,
    QelTransportDestroyAddressPlugInDataFunction destroyAddressPlugInData,
    QelTransportGetAddressAsStrFunction getAddressAsStr, QelTransportGetTextFunction getAddressType,
    QelTransportGetTextFunction getPlugInName, QelTransportGetFlagFunction isReliable,
    QelTransportGetFlagFunction isDatagram, QelTransportGetFlagFunction preservesMessageBoundaries,
    QelTransportGetFlagFunction isRelayed) {
  *table = QelTransportPlugIn{createSocket,
                              createSocketPair,
                              destroySocket,
                              initAddress,
                              constructAddressFromSocketAddress,
                              constructAddressFromString,
                              copyAddressPlugInData,
                              destroyAddressPlugInData,
                              getAddressAsStr,
                              getAddressType,
                              getPlugInName,
                              isReliable,
                              isDatagram,
                              preservesMessageBoundaries,
                              isRelayed};
  return table;
}

QelTransportSocketPlugIn* QelTransportSocketPlugInConstruct(
    QelTransportSocketPlugIn* table, QelTransportSocketStartFunction start,
    QelTransportSocketStartAsyncFunction startAsync, QelTransportSocketStopFunction stop,
    QelTransportSocketCreateConnectionFunction createConnection,
    QelTransportSocketDestroyConnectionFunction destroyConnection,
    QelTransportSocketGetLocalAddressFunction getLocalAddress, QelTransportSocketGetValueFunction getSendBufferSize,
    QelTransportSocketSetValueFunction setSendBufferSize, QelTransportSocketGetValueFunction getReceiveBufferSize,
    QelTransportSocketSetValueFunction setReceiveBufferSize, QelTransportSocketGetValueFunction getPrecedence,
    QelTransportSocketSetValueFunction setPrecedence,
    QelTransportSocketIsAddressCompatibleFunction isAddressCompatible) {
  *table = QelTransportSocketPlugIn{start,
                                    startAsync,
                                    stop,
                                    createConnection,
                                    destroyConnection,
                                    getLocalAddress,
                                    getSendBufferSize,
                                    setSendBufferSize,
                                    getReceiveBufferSize,
                                    setReceiveBufferSize,
                                    getPrecedence,
                                    setPrecedence,
                                    isAddressCompatible};
  return table;
}

QelTransportConnectionPlugIn* QelTransportConnectionPlugInConstruct(
    QelTransportConnectionPlugIn* table, QelTransportConnectionGetStateFunction getState,
    QelTransportConnectionShutDownFunction shutDown, QelTransportConnectionSendFunction send,
    QelTransportConnectionSendMsgFunction sendMsg, QelTransportConnectionGetAddressFunction getLocalAddress,
    QelTransportConnectionGetAddressFunction getRemoteAddress,
    QelTransportConnectionGetRemoteAddressStrFunction getRemoteAddressStr,
    QelTransportConnectionGetValueFunction getSendBufferSize, QelTransportConnectionSetValueFunction setSendBufferSize,
    QelTransportConnectionGetValueFunction getReceiveBufferSize,
    QelTransportConnectionSetValueFunction setReceiveBufferSize, QelTransportConnectionGetValueFunction getPrecedence,
    QelTransportConnectionSetValueFunction setPrecedence, QelTransportConnectionGetFlagFunction getOptionFlag,
    QelTransportConnectionSetFlagFunction setOptionFlag, QelTransportConnectionGetFlagFunction getSecure,
    QelTransportConnectionSetFlagFunction setSecure) {
  *table = QelTransportConnectionPlugIn{getState,
                                        shutDown,
                                        send,
                                        sendMsg,
                                        getLocalAddress,
                                        getRemoteAddress,
                                        getRemoteAddressStr,
                                        getSendBufferSize,
                                        setSendBufferSize,
                                        getReceiveBufferSize,
                                        setReceiveBufferSize,
                                        getPrecedence,
                                        setPrecedence,
                                        getOptionFlag,
                                        setOptionFlag,
                                        getSecure,
                                        setSecure};
  return table;
}

QelTransportReceiverPlugIn* QelTransportReceiverPlugInConstruct(
    QelTransportReceiverPlugIn* table, QelTransportReceiverNewConnectionFunction newConnection,
    QelTransportReceiverStartCompleteFunction startComplete, QelTransportReceiverSocketClosedFunction socketClosed,
    QelTransportReceiverConnectCompleteFunction connectComplete,
    QelTransportReceiverConnectionClosedFunction connectionClosed, QelTransportReceiverProcessDataFunction processData,
    QelTransportReceiverProcessPacketFunction processPacket) {
  *table = QelTransportReceiverPlugIn{newConnection,    startComplete, socketClosed, connectComplete,
                                      connectionClosed, processData,   processPacket};
  return table;
}

QelTransportSocketBase* QelTransportSocketBaseConstruct(QelTransportSocketBase* socket,
                                                        const QelTransportSocketPlugIn* table) {
  socket->table = table;
  socket->pendingStart = nullptr;
  return socket;
}

// Nothing to release: a pending start's record belongs to its caller.
void QelTransportSocketBaseDestruct(QelTransportSocketBase*) {}

namespace {

// What a socket that has no way to start reports: the catch-all failure.
constexpr QelInt kNoStartStatus = QEL_SOCKETSTATUS_MiscError;

}  // namespace

QelBool QelTransportSocketStart(QelTransportSocketBase* socket, QelTransportReceiver* receiver, QelInt* status) {
  QelInt scratch = 0;
  if (status == nullptr) status = &scratch;
  if (socket->table->StartAsync == nullptr) {
    if (socket->table->Start != nullptr) return socket->table->Start(socket, receiver, status);
    *status = kNoStartStatus;
    return false;
  }
  QelTransportPendingStart pending;
  if (QelSemaphoreConstruct(&pending.done, 0) == nullptr) {
    *status = kNoStartStatus;
    return false;
  }
  pending.status = 0;
  pending.result = 0;
  // Published before the socket can go live: the completion may come from
  // the network thread before StartAsync returns.
  __atomic_store_n(&socket->pendingStart, &pending, __ATOMIC_RELEASE);
  QelInt state = 0;
  QelBool result = socket->table->StartAsync(socket, receiver, &state, status);
  if (result && state == 2) {
    QelSemaphoreWait(&pending.done);
    result = pending.result != 0;
    *status = pending.status;
  } else if (!result) {
    // A refused start left the socket with its caller: nobody completes it.
    __atomic_store_n(&socket->pendingStart, nullptr, __ATOMIC_RELEASE);
  }
  // Started at once or completed: the socket is live and its receiver may
  // already have destroyed it, so it is not touched again.
  QelSemaphoreDestruct(&pending.done);
  return result;
}

void QelTransportSocketReportStartComplete(QelTransportReceiver* receiver, QelTransportSocketBase* socket,
                                           QelUint8 success, QelInt status) {
  QelTransportPendingStart* pending = __atomic_exchange_n(&socket->pendingStart, nullptr, __ATOMIC_ACQ_REL);
  if (pending != nullptr) {
    pending->result = success;
    pending->status = status;
    QelSemaphoreRelease_(&pending->done);
    return;
  }
  if (receiver->table->StartComplete != nullptr) receiver->table->StartComplete(receiver, socket, success, status);
}

QelTransportConnection* QelTransportSocketCreateConnection(QelTransportSocketBase* socket,
                                                           const QelTransportAddress* remote, void* userData,
                                                           QelInt* state, QelInt* status) {
  QelInt scratch = 0;
  return socket->table->CreateConnection(socket, remote, userData, state, status != nullptr ? status : &scratch);
}
