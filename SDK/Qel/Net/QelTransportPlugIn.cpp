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
  if (QelSemaphoreConstruct(&socket->startSemaphore, 0) == nullptr) return nullptr;
  socket->table = table;
  socket->startStatus = 0;
  socket->waiting = false;
  socket->startResult = false;
  return socket;
}

void QelTransportSocketBaseDestruct(QelTransportSocketBase* socket) { QelSemaphoreDestruct(&socket->startSemaphore); }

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
  __atomic_store_n(&socket->waiting, 1, __ATOMIC_RELEASE);
  QelInt state = 0;
  QelBool result = socket->table->StartAsync(socket, receiver, &state, status);
  if (result && state == 2) {
    QelSemaphoreWait(&socket->startSemaphore);
    result = socket->startResult != 0;
    *status = socket->startStatus;
  }
  __atomic_store_n(&socket->waiting, 0, __ATOMIC_RELEASE);
  return result;
}

void QelTransportSocketReportStartComplete(QelTransportReceiver* receiver, QelTransportSocketBase* socket,
                                           QelUint8 success, QelInt status) {
  if (__atomic_load_n(&socket->waiting, __ATOMIC_ACQUIRE) != 0) {
    socket->startResult = success;
    socket->startStatus = status;
    QelSemaphoreRelease_(&socket->startSemaphore);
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
