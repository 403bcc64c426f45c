// Relayed sockets: one allocation each, started through the socket table,
// reporting through the allocation listener to the socket's receiver; their
// connections are channels (TURN UDP) or relayed TCP connections (TURN TCP).
#include "Turn/Private/QelTurnSocket.h"
#include "Net/QelSocketStatus.h"
#include "Net/QelTransportCalls.h"
#include "Turn/Private/QelTurnLog.h"
#include "Turn/QelTurnAddressData.h"
#include "Turn/QelTurnDestination.h"

#include <cstddef>

namespace {

constexpr QelUint8 kFamilyIPv4 = 1;
constexpr QelUint8 kFamilyIPv6 = 2;
constexpr QelInt kPending = 2;

QelTurnSocket* SocketOf(QelTransportSocketBase* socket) { return reinterpret_cast<QelTurnSocket*>(socket); }
QelTurnSocket* SocketOf(QelTurnAllocationListenerRecord* listener) {
  return reinterpret_cast<QelTurnSocket*>(reinterpret_cast<char*>(listener) - offsetof(QelTurnSocket, listener));
}
QelTurnRelayConnection* ConnectionOf(QelTransportConnection* connection) {
  return reinterpret_cast<QelTurnRelayConnection*>(connection);
}
QelTransport* TransportOf(QelTurnSocket* socket) { return &socket->transport->base; }

QelTransportReceiver* Receiver(QelTurnSocket* socket) {
  qel::MutexLock lock(&socket->lock);
  return socket->receiver;
}

// The peer as an address of the TURN transport.
QelBool PeerAddress(QelTurnSocket* socket, const QelSocketAddress* peer, QelTransportAddress* address) {
  return QelTransportAddressConstructFromSocketAddress(address, TransportOf(socket), peer) != nullptr;
}

// Allocation listener.
void AllocateCompleted(QelTurnAllocationListenerRecord* listener, QelTurnAllocation*, QelBool success,
                       QelUint16 reason) {
  QelTurnSocket* socket = SocketOf(listener);
  QelMutexLock(&socket->lock);
  if (!socket->started) {
    // A failure before the start returned makes that start fail.
    if (!success) socket->failed = 1;
    QelMutexUnlock(&socket->lock);
    return;
  }
  QelTransportReceiver* receiver = socket->receiver;
  QelMutexUnlock(&socket->lock);
  QelTransportSocketReportStartComplete(receiver, &socket->base, success, reason);
}

// A socket cannot supply credentials later.
void CredentialsRequired(QelTurnAllocationListenerRecord*, QelTurnAllocation* allocation, QelTurnDestination*,
                         const char*) {
  QelTurnAllocationStop(allocation);
}

void AllocationClosed(QelTurnAllocationListenerRecord* listener, QelTurnAllocation*, QelUint16 reason) {
  QelTurnSocket* socket = SocketOf(listener);
  QelMutexLock(&socket->lock);
  const QelBool wasStarted = socket->started;
  socket->started = 0;
  QelTransportReceiver* receiver = socket->receiver;
  QelMutexUnlock(&socket->lock);
  if (wasStarted) QelTransportReceiverSocketClosed(receiver, &socket->base, reason);
}

}  // namespace

void QelTurnUdpAllocationListenerPermissionCreated(QelTurnAllocationListenerRecord* listener, QelTurnAllocation*,
                                                   const QelVector_QelIpAddress* peers, QelBool success) {
  const QelLogLevel level = success ? QEL_LOGLEVEL_Info : QEL_LOGLEVEL_Warning;
  if (!QelLogIsEnabled(level, qel::turn::TurnCategory())) return;
  QelString text;
  QelStringConstructDefault(&text, SocketOf(listener)->transport->allocator);
  for (const QelIpAddress* peer = peers->begin; peer != peers->end; ++peer) {
    char address[QEL_SOCKETADDRESS_STRING_SIZE];
    if (peer != peers->begin) QelStringAppendCStr(&text, ", ");
    const QelSocketAddress socketAddress = {*peer, 0, 0};
    QelSocketAddressToString(&socketAddress, address, sizeof address);
    // The port 0 the text ends with says nothing about a permission.
    char* colon = __builtin_strrchr(address, ':');
    if (colon != nullptr) *colon = '\0';
    QelStringAppendCStr(&text, address);
  }
  QEL_TURN_LOG(level, success ? "Permissions created for destinations %s" : "Permissions failed for destinations %s",
               QelStringCStr(&text));
  QelStringDestruct(&text);
}

void QelTurnUdpAllocationListenerDataReceived(QelTurnAllocationListenerRecord* listener, QelTurnAllocation*,
                                              const void* data, QelSizeT length, QelTurnChannel*,
                                              const QelSocketAddress* peer, const QelSocketPacketInfo* receiveContext) {
  QelTurnSocket* socket = SocketOf(listener);
  QelTransportReceiver* receiver = Receiver(socket);
  if (receiver == nullptr) return;
  QelTransportAddress source;
  if (!PeerAddress(socket, peer, &source)) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Unable to construct transport address for received packet");
    return;
  }
  receiver->table->ProcessPacket(receiver, &socket->base, data, length, TransportOf(socket), &source, receiveContext);
  QelTransportAddressDestruct(&source);
}

void QelTurnTcpAllocationListenerPermissionCreated(QelTurnAllocationListenerRecord* listener,
                                                   QelTurnAllocation* allocation, const QelVector_QelIpAddress* peers,
                                                   QelBool success) {
  QelTurnUdpAllocationListenerPermissionCreated(listener, allocation, peers, success);
}

namespace {

// The connection record a report is for, read with its user data under the
// allocation's mutex: a destroyed record is no longer the owner.
struct Owner {
  QelTransportConnection* connection = nullptr;
  void* userData = nullptr;
};

Owner OwnerOf(QelTurnAllocation* allocation, void* const* ownerRecord) {
  qel::MutexLock lock(&allocation->object->mutex);
  auto* record = static_cast<QelTurnRelayConnection*>(*ownerRecord);
  return record != nullptr ? Owner{&record->base, record->userData} : Owner{};
}

// Stops reports to a record that goes away.
void Disown(QelTurnAllocation* allocation, void** ownerRecord, QelTurnRelayConnection* record) {
  qel::MutexLock lock(&allocation->object->mutex);
  if (*ownerRecord == record) *ownerRecord = nullptr;
}

void ChannelBindCompleted(QelTurnAllocationListenerRecord* listener, QelTurnAllocation* allocation,
                          QelTurnChannel* channel, QelBool success, QelUint16 reason) {
  const Owner owner = OwnerOf(allocation, &channel->object->ownerRecord);
  QelTransportReceiver* receiver = Receiver(SocketOf(listener));
  if (owner.connection == nullptr || receiver == nullptr) return;
  receiver->table->ConnectComplete(receiver, owner.connection, owner.userData, success, reason);
}

void ChannelClosed(QelTurnAllocationListenerRecord* listener, QelTurnAllocation* allocation, QelTurnChannel* channel,
                   QelUint16 reason) {
  const Owner owner = OwnerOf(allocation, &channel->object->ownerRecord);
  QelTransportReceiver* receiver = Receiver(SocketOf(listener));
  if (owner.connection == nullptr || receiver == nullptr) return;
  receiver->table->ConnectionClosed(receiver, owner.connection, owner.userData, reason);
}

const QelTurnAllocationListener kUdpListener = {AllocateCompleted,
                                                CredentialsRequired,
                                                AllocationClosed,
                                                QelTurnUdpAllocationListenerPermissionCreated,
                                                ChannelBindCompleted,
                                                ChannelClosed,
                                                QelTurnUdpAllocationListenerDataReceived,
                                                nullptr,
                                                nullptr,
                                                nullptr,
                                                nullptr};

// Connection table: one channel.
QelInt GetState(QelTransportConnection* connection) {
  switch (QelTurnChannelGetState(&ConnectionOf(connection)->channel)) {
    case QEL_TURNCHANNELSTATE_Idle:
    case QEL_TURNCHANNELSTATE_Binding: return 2;
    case QEL_TURNCHANNELSTATE_Bound: return 1;
    case QEL_TURNCHANNELSTATE_Closed: return 0;
  }
  return 0;
}

void ShutDown(QelTransportConnection* connection) { QelTurnChannelClose(&ConnectionOf(connection)->channel); }

QelBool SendMsg(QelTransportConnection* connection, const QelTransportBuffer* buffers, QelSizeT count) {
  return QelTurnChannelSendMsg(&ConnectionOf(connection)->channel, buffers, count);
}

QelBool Send(QelTransportConnection* connection, const void* data, QelSizeT length) {
  const QelTransportBuffer piece = {data, length};
  return SendMsg(connection, &piece, 1);
}

QelBool GetLocalAddress(QelTransportSocketBase* socket, QelTransportAddress* address);

QelBool ConnectionGetLocalAddress(QelTransportConnection* connection, QelTransportAddress* address) {
  return GetLocalAddress(&ConnectionOf(connection)->socket->base, address);
}

QelBool ConnectionGetRemoteAddress(QelTransportConnection* connection, QelTransportAddress* address) {
  QelSocketAddress peer;
  QelTurnChannelGetPeerAddress(&ConnectionOf(connection)->channel, &peer);
  return PeerAddress(ConnectionOf(connection)->socket, &peer, address);
}

char* ConnectionGetRemoteAddressStr(QelTransportConnection* connection, char* buffer, QelSizeT size) {
  QelSocketAddress peer;
  QelTurnChannelGetPeerAddress(&ConnectionOf(connection)->channel, &peer);
  return QelSocketAddressToString(&peer, buffer, size);
}

const QelTransportConnectionPlugIn kChannelTable = {GetState,
                                                    ShutDown,
                                                    Send,
                                                    SendMsg,
                                                    ConnectionGetLocalAddress,
                                                    ConnectionGetRemoteAddress,
                                                    ConnectionGetRemoteAddressStr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr};

// Socket table.
QelBool StartAsync(QelTransportSocketBase* base, QelTransportReceiver* receiver, QelInt* state, QelInt* status) {
  QelTurnSocket* socket = SocketOf(base);
  qel::MutexLock lock(&socket->lock);
  socket->receiver = receiver;
  QelUint16 reason = QEL_SOCKETSTATUS_MiscError;
  const QelBool begun =
      QelTurnClientStart(&socket->client, &reason) && QelTurnAllocationStart(&socket->allocation, &reason);
  if (!begun || socket->failed) {
    if (status != nullptr)
      *status = reason != 0 ? static_cast<QelInt>(reason) : static_cast<QelInt>(QEL_SOCKETSTATUS_MiscError);
    return false;
  }
  socket->started = 1;
  if (state != nullptr) *state = kPending;
  if (status != nullptr) *status = 0;
  return true;
}

QelBool Stop(QelTransportSocketBase* base) {
  QelTurnSocket* socket = SocketOf(base);
  QelMutexLock(&socket->lock);
  socket->started = 0;
  QelMutexUnlock(&socket->lock);
  QelTurnAllocationStop(&socket->allocation);
  return QelTransportSocketStop(socket->baseSocket);
}

// A new connection record, or null with state 0 and status 28.
QelTurnRelayConnection* NewRelayConnection(QelTurnSocket* socket, const QelTransportConnectionPlugIn* table,
                                           void* userData) {
  auto* connection = static_cast<QelTurnRelayConnection*>(
      QelAllocatorAllocate(socket->transport->allocator, sizeof(QelTurnRelayConnection)));
  if (connection == nullptr) return nullptr;
  connection->base.table = table;
  connection->channel = QelTurnChannel{};
  connection->connection = QelTurnConnection{};
  connection->socket = socket;
  connection->userData = userData;
  return connection;
}

void FreeRelayConnection(QelTurnRelayConnection* connection) {
  QelAllocatorDeallocate(connection->socket->transport->allocator, connection, sizeof *connection);
}

QelTransportConnection* CreateConnection(QelTransportSocketBase* base, const QelTransportAddress* remote,
                                         void* userData, QelInt* state, QelInt* status) {
  QelTurnSocket* socket = SocketOf(base);
  const QelSocketAddress* peer = QelTransportAddressGetSocketAddress(remote);
  if (peer == nullptr) return nullptr;
  QelTurnRelayConnection* connection = NewRelayConnection(socket, &kChannelTable, userData);
  if (connection != nullptr &&
      QelTurnChannelConstruct(&connection->channel, &socket->allocation, peer, connection) != nullptr) {
    if (state != nullptr) *state = kPending;
    if (status != nullptr) *status = 0;
    return &connection->base;
  }
  if (connection != nullptr) FreeRelayConnection(connection);
  if (state != nullptr) *state = 0;
  if (status != nullptr) *status = QEL_SOCKETSTATUS_MiscError;
  return nullptr;
}

void DestroyConnection(QelTransportSocketBase* base, QelTransportConnection* transportConnection) {
  QelTurnRelayConnection* connection = ConnectionOf(transportConnection);
  // A channel shared by two connections of one peer answers to the first
  // owner only; the last handle closes it. A handle held for a moment
  // elsewhere must not report to this record once it is gone.
  Disown(&connection->channel.object->allocation, &connection->channel.object->ownerRecord, connection);
  QelSharedPtr_QelTurnChannelImplDestruct(&connection->channel);
  (void)base;
  FreeRelayConnection(connection);
}

// Constructs into the caller's storage, as every transport's does: the caller
// destroys the address only when this answers true.
QelBool GetLocalAddress(QelTransportSocketBase* base, QelTransportAddress* address) {
  QelTurnSocket* socket = SocketOf(base);
  QelSocketAddress relayed;
  if (!QelTurnAllocationGetRelayedAddress(&socket->allocation, &relayed)) return false;
  if (QelTransportAddressConstructFromSocketAddress(address, TransportOf(socket), &relayed) == nullptr) return false;
  QelSocketAddress mapped;
  if (QelTurnAllocationGetMappedAddress(&socket->allocation, &mapped))
    QelTransportAddressSetBaseAddress(address, &mapped);
  QelTurnAddressData* data = QelTurnAddressGetData(address);
  if (data != nullptr && QelTurnAddressDataShareDestination(data, &socket->destination)) return true;
  QelTransportAddressDestruct(address);
  return false;
}

// A getter asks the base socket first, then the allocation's connection to
// its server; a setter applies to both.
template <QelTransportSocketGetValueFunction QelTransportSocketPlugIn::*SocketEntry,
          QelTransportConnectionGetValueFunction QelTransportConnectionPlugIn::*ConnectionEntry>
QelBool GetValue(QelTransportSocketBase* base, QelInt* value) {
  QelTurnSocket* socket = SocketOf(base);
  const auto socketEntry = socket->baseSocket->table->*SocketEntry;
  if (socketEntry != nullptr && socketEntry(socket->baseSocket, value)) return true;
  QelTransportConnection* server = QelTurnAllocationGetTransportConnection(&socket->allocation);
  const auto connectionEntry = server != nullptr ? server->table->*ConnectionEntry : nullptr;
  return connectionEntry != nullptr && connectionEntry(server, value);
}

template <QelTransportSocketSetValueFunction QelTransportSocketPlugIn::*SocketEntry,
          QelTransportConnectionSetValueFunction QelTransportConnectionPlugIn::*ConnectionEntry>
QelBool SetValue(QelTransportSocketBase* base, QelInt value) {
  QelTurnSocket* socket = SocketOf(base);
  const auto socketEntry = socket->baseSocket->table->*SocketEntry;
  const QelBool onSocket = socketEntry != nullptr && socketEntry(socket->baseSocket, value);
  QelTransportConnection* server = QelTurnAllocationGetTransportConnection(&socket->allocation);
  const auto connectionEntry = server != nullptr ? server->table->*ConnectionEntry : nullptr;
  const QelBool onConnection = connectionEntry != nullptr && connectionEntry(server, value);
  return onSocket || onConnection;
}

QelBool IsAddressCompatible(QelTransportSocketBase* base, const QelTransportAddress* address) {
  const char* kind = QelTurnTransportIsTcp(SocketOf(base)->transport) ? "TCP" : "UDP";
  const QelSocketAddress* socketAddress = QelTransportAddressGetSocketAddress(address);
  if (address->plugIn == nullptr || socketAddress == nullptr ||
      __builtin_strcmp(QelTransportGetPlugInName(address->plugIn), kind) != 0)
    return false;
  const QelUint8 family = socketAddress->address.family == QEL_ADDRESSFAMILY_IPv6 ? kFamilyIPv6 : kFamilyIPv4;
  return family == SocketOf(base)->family;
}

const QelTransportSocketPlugIn kUdpSocketTable = {
    nullptr,
    StartAsync,
    Stop,
    CreateConnection,
    DestroyConnection,
    GetLocalAddress,
    GetValue<&QelTransportSocketPlugIn::GetSendBufferSize, &QelTransportConnectionPlugIn::GetSendBufferSize>,
    SetValue<&QelTransportSocketPlugIn::SetSendBufferSize, &QelTransportConnectionPlugIn::SetSendBufferSize>,
    GetValue<&QelTransportSocketPlugIn::GetReceiveBufferSize, &QelTransportConnectionPlugIn::GetReceiveBufferSize>,
    SetValue<&QelTransportSocketPlugIn::SetReceiveBufferSize, &QelTransportConnectionPlugIn::SetReceiveBufferSize>,
    GetValue<&QelTransportSocketPlugIn::GetPrecedence, &QelTransportConnectionPlugIn::GetPrecedence>,
    SetValue<&QelTransportSocketPlugIn::SetPrecedence, &QelTransportConnectionPlugIn::SetPrecedence>,
    IsAddressCompatible,
};

// TURN TCP: connections are relayed TCP connections.

QelInt TcpGetState(QelTransportConnection* connection) {
  switch (QelTurnConnectionGetState(&ConnectionOf(connection)->connection)) {
    case QEL_TURNCONNECTIONSTATE_Ready: return 1;
    case QEL_TURNCONNECTIONSTATE_Closed: return 0;
    default: return 2;
  }
}

void TcpShutDown(QelTransportConnection* connection) { QelTurnConnectionStop(&ConnectionOf(connection)->connection); }

QelBool TcpSendMsg(QelTransportConnection* connection, const QelTransportBuffer* buffers, QelSizeT count) {
  return QelTurnConnectionSendMsg(&ConnectionOf(connection)->connection, buffers, count);
}

QelBool TcpSend(QelTransportConnection* connection, const void* data, QelSizeT length) {
  const QelTransportBuffer piece = {data, length};
  return TcpSendMsg(connection, &piece, 1);
}

QelBool TcpGetRemoteAddress(QelTransportConnection* connection, QelTransportAddress* address) {
  QelSocketAddress peer;
  QelTurnConnectionGetPeerAddress(&ConnectionOf(connection)->connection, &peer);
  return PeerAddress(ConnectionOf(connection)->socket, &peer, address);
}

char* TcpGetRemoteAddressStr(QelTransportConnection* connection, char* buffer, QelSizeT size) {
  QelSocketAddress peer;
  QelTurnConnectionGetPeerAddress(&ConnectionOf(connection)->connection, &peer);
  return QelSocketAddressToString(&peer, buffer, size);
}

QelTransportConnection* DataConnection(QelTransportConnection* connection) {
  return QelTurnConnectionGetTransportConnection(&ConnectionOf(connection)->connection);
}

// Options go to the same entry of the data connection.
template <QelTransportConnectionGetValueFunction QelTransportConnectionPlugIn::*Entry>
QelBool TcpGetValue(QelTransportConnection* connection, QelInt* value) {
  QelTransportConnection* data = DataConnection(connection);
  return data != nullptr && data->table->*Entry != nullptr && (data->table->*Entry)(data, value);
}

template <QelTransportConnectionSetValueFunction QelTransportConnectionPlugIn::*Entry>
QelBool TcpSetValue(QelTransportConnection* connection, QelInt value) {
  QelTransportConnection* data = DataConnection(connection);
  return data != nullptr && data->table->*Entry != nullptr && (data->table->*Entry)(data, value);
}

QelBool TcpGetOptionFlag(QelTransportConnection* connection, QelUint8* value) {
  QelTransportConnection* data = DataConnection(connection);
  if (data == nullptr) return false;
  if (data->table->GetOptionFlag == nullptr) {
    *value = 1;
    return true;
  }
  return data->table->GetOptionFlag(data, value);
}

QelBool TcpSetOptionFlag(QelTransportConnection* connection, QelUint8 value) {
  QelTransportConnection* data = DataConnection(connection);
  if (data == nullptr) return false;
  return data->table->SetOptionFlag == nullptr || data->table->SetOptionFlag(data, value);
}

const QelTransportConnectionPlugIn kRelayedTcpTable = {TcpGetState,
                                                       TcpShutDown,
                                                       TcpSend,
                                                       TcpSendMsg,
                                                       ConnectionGetLocalAddress,
                                                       TcpGetRemoteAddress,
                                                       TcpGetRemoteAddressStr,
                                                       TcpGetValue<&QelTransportConnectionPlugIn::GetSendBufferSize>,
                                                       TcpSetValue<&QelTransportConnectionPlugIn::SetSendBufferSize>,
                                                       TcpGetValue<&QelTransportConnectionPlugIn::GetReceiveBufferSize>,
                                                       TcpSetValue<&QelTransportConnectionPlugIn::SetReceiveBufferSize>,
                                                       TcpGetValue<&QelTransportConnectionPlugIn::GetPrecedence>,
                                                       TcpSetValue<&QelTransportConnectionPlugIn::SetPrecedence>,
                                                       TcpGetOptionFlag,
                                                       TcpSetOptionFlag,
                                                       nullptr,
                                                       nullptr};

QelTransportConnection* TcpCreateConnection(QelTransportSocketBase* base, const QelTransportAddress* remote,
                                            void* userData, QelInt* state, QelInt* status) {
  QelTurnSocket* socket = SocketOf(base);
  if (state != nullptr) *state = 0;
  if (status != nullptr) *status = QEL_SOCKETSTATUS_MiscError;
  const QelSocketAddress* peer = QelTransportAddressGetSocketAddress(remote);
  if (peer == nullptr) return nullptr;
  QelTurnRelayConnection* connection = NewRelayConnection(socket, &kRelayedTcpTable, userData);
  if (connection == nullptr) return nullptr;
  if (QelTurnConnectionConstruct(&connection->connection, &socket->allocation, peer, connection) == nullptr) {
    FreeRelayConnection(connection);
    return nullptr;
  }
  if (state != nullptr) *state = kPending;
  if (status != nullptr) *status = 0;
  return &connection->base;
}

void TcpDestroyConnection(QelTransportSocketBase*, QelTransportConnection* transportConnection) {
  QelTurnRelayConnection* connection = ConnectionOf(transportConnection);
  Disown(&connection->connection.object->allocation, &connection->connection.object->ownerRecord, connection);
  QelTurnConnectionStop(&connection->connection);
  QelSharedPtr_QelTurnConnectionImplDestruct(&connection->connection);
  FreeRelayConnection(connection);
}

const QelTransportSocketPlugIn kTcpSocketTable = {
    nullptr,
    StartAsync,
    Stop,
    TcpCreateConnection,
    TcpDestroyConnection,
    GetLocalAddress,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    GetValue<&QelTransportSocketPlugIn::GetPrecedence, &QelTransportConnectionPlugIn::GetPrecedence>,
    SetValue<&QelTransportSocketPlugIn::SetPrecedence, &QelTransportConnectionPlugIn::SetPrecedence>,
    IsAddressCompatible,
};

// An incoming connection becomes a connection of the socket when its
// receiver takes it.
void* IncomingConnection(QelTurnAllocationListenerRecord* listener, QelTurnAllocation*,
                         QelTurnConnection* turnConnection) {
  QelTurnSocket* socket = SocketOf(listener);
  QelTransportReceiver* receiver = Receiver(socket);
  if (receiver == nullptr) return nullptr;
  QelTurnRelayConnection* connection = NewRelayConnection(socket, &kRelayedTcpTable, nullptr);
  if (connection == nullptr) return nullptr;
  QelSharedPtr_QelTurnConnectionImplConstructCopy(&connection->connection, turnConnection);
  void* userData = receiver->table->NewConnection(receiver, &socket->base, &connection->base, &socket->transport->base);
  if (userData == nullptr) {
    QelTurnConnectionStop(&connection->connection);
    QelSharedPtr_QelTurnConnectionImplDestruct(&connection->connection);
    FreeRelayConnection(connection);
    return nullptr;
  }
  connection->userData = userData;
  return connection;
}

void ConnectCompleted(QelTurnAllocationListenerRecord* listener, QelTurnAllocation* allocation,
                      QelTurnConnection* turnConnection, QelBool success, QelUint16 reason) {
  const Owner owner = OwnerOf(allocation, &turnConnection->object->ownerRecord);
  QelTransportReceiver* receiver = Receiver(SocketOf(listener));
  if (owner.connection == nullptr || receiver == nullptr) return;
  receiver->table->ConnectComplete(receiver, owner.connection, owner.userData, success, reason);
}

void ConnectionClosed(QelTurnAllocationListenerRecord* listener, QelTurnAllocation* allocation,
                      QelTurnConnection* turnConnection, QelUint16 reason) {
  const Owner owner = OwnerOf(allocation, &turnConnection->object->ownerRecord);
  QelTransportReceiver* receiver = Receiver(SocketOf(listener));
  if (owner.connection == nullptr || receiver == nullptr) return;
  receiver->table->ConnectionClosed(receiver, owner.connection, owner.userData, reason);
}

void ConnectionDataReceived(QelTurnAllocationListenerRecord* listener, QelTurnAllocation* allocation, const void* data,
                            QelSizeT length, QelTurnConnection* turnConnection) {
  const Owner owner = OwnerOf(allocation, &turnConnection->object->ownerRecord);
  QelTransportReceiver* receiver = Receiver(SocketOf(listener));
  if (owner.connection == nullptr || receiver == nullptr) return;
  receiver->table->ProcessData(receiver, owner.connection, owner.userData, data, length, 0, nullptr);
}

const QelTurnAllocationListener kTcpListener = {AllocateCompleted,
                                                CredentialsRequired,
                                                AllocationClosed,
                                                QelTurnTcpAllocationListenerPermissionCreated,
                                                nullptr,
                                                nullptr,
                                                nullptr,
                                                IncomingConnection,
                                                ConnectCompleted,
                                                ConnectionClosed,
                                                ConnectionDataReceived};

// Destination and base local address from the argument's TURN data: a
// given destination (with the data's credentials when both are there), else
// a new one of the transport's server with the data's credentials, else the
// transport's; a given local address (none: the default for the
// destination), else the transport's.
QelBool ChooseDestinationAndLocal(QelTurnTransport* transport, const QelTurnAddressData* data,
                                  QelTurnDestination* destination, QelTransportAddress* local) {
  const QelBool credentials = data != nullptr && data->userNamePresent && data->passwordPresent;
  if (data != nullptr && data->destinationGiven && data->destinationPresent) {
    QelSharedPtr_QelTurnDestinationImplConstructCopy(destination, &data->destination);
  } else if (credentials) {
    if (QelTurnDestinationConstruct(destination, &transport->destination.object->serverAddress, transport->allocator) ==
        nullptr)
      return false;
  } else {
    QelSharedPtr_QelTurnDestinationImplConstructCopy(destination, &transport->destination);
  }
  if (credentials &&
      !QelTurnDestinationSetCredentials(destination, QelStringCStr(&data->userName), QelStringCStr(&data->password))) {
    QelSharedPtr_QelTurnDestinationImplDestruct(destination);
    return false;
  }
  QelTransportAddress* made = nullptr;
  if (data != nullptr && data->localAddressGiven) {
    made = data->localAddressPresent ? QelTransportAddressConstructCopy(local, &data->localAddress)
                                     : QelTransportAddressConstructTurnDefaultLocalAddr(
                                           local, transport->baseTransport, &destination->object->serverAddress);
  } else {
    made = QelTransportAddressConstructCopy(local, &transport->defaultLocalAddress);
  }
  if (made == nullptr) QelSharedPtr_QelTurnDestinationImplDestruct(destination);
  return made != nullptr;
}

}  // namespace

namespace qel::turn {

QelTransportSocketBase* CreateSocket(QelTurnTransport* transport, const QelTransportAddress* local, QelBool evenPort,
                                     QelTurnSocket* other, QelInt* status) {
  QelInt scratch = 0;
  if (status == nullptr) status = &scratch;
  *status = QEL_SOCKETSTATUS_MiscError;
  QelAllocator* allocator = transport->allocator;
  auto* socket = static_cast<QelTurnSocket*>(QelAllocatorAllocate(allocator, sizeof(QelTurnSocket)));
  if (socket == nullptr) {
    *status = QEL_SOCKETSTATUS_NotEnoughMemory;
    return nullptr;
  }
  const QelBool tcp = QelTurnTransportIsTcp(transport);
  QelTransportSocketBaseConstruct(&socket->base, tcp ? &kTcpSocketTable : &kUdpSocketTable);
  QelTurnAllocationListenerRecordConstruct(&socket->listener, tcp ? &kTcpListener : &kUdpListener);
  QelMutexConstruct(&socket->lock);
  socket->started = 0;
  socket->failed = 0;
  socket->receiver = nullptr;
  socket->transport = transport;
  socket->client = QelTurnClient{};
  socket->allocation = QelTurnAllocation{};
  const QelTurnAddressData* data = QelTurnAddressGetData(local);
  QelTransportAddress baseLocal;
  QelBool built = ChooseDestinationAndLocal(transport, data, &socket->destination, &baseLocal);
  if (built) {
    socket->baseSocket = QelTransportCreateSocket(transport->baseTransport, &baseLocal, status);
    QelTransportAddressDestruct(&baseLocal);
    built = socket->baseSocket != nullptr;
    if (!built) QelSharedPtr_QelTurnDestinationImplDestruct(&socket->destination);
  }
  if (built) {
    const QelSocketAddress* address = QelTransportAddressGetSocketAddress(local);
    socket->family =
        address != nullptr && address->address.family == QEL_ADDRESSFAMILY_IPv6 ? kFamilyIPv6 : kFamilyIPv4;
    built = QelTurnClientConstruct(&socket->client, transport->baseTransport, socket->baseSocket,
                                   transport->timerManager, socket, allocator) != nullptr &&
            QelTurnAllocationConstruct(&socket->allocation, &socket->client, socket->family,
                                       tcp ? QEL_TURN_TRANSPORT_TCP : QEL_TURN_TRANSPORT_UDP, evenPort,
                                       other != nullptr ? &other->allocation : nullptr, &socket->destination,
                                       &socket->listener) != nullptr &&
            (data == nullptr || QelVector_QelIpAddressIsEmpty(&data->permissionPeers) ||
             QelTurnAllocationAddPermissions(&socket->allocation, &data->permissionPeers));
    if (!built) {
      if (socket->allocation.object != nullptr) {
        QelTurnAllocationStopNow(&socket->allocation);
        QelSharedPtr_QelTurnAllocationImplDestruct(&socket->allocation);
      }
      if (socket->client.object != nullptr) QelSharedPtr_QelTurnClientImplDestruct(&socket->client);
      QelTransportDestroySocket(transport->baseTransport, socket->baseSocket);
      QelSharedPtr_QelTurnDestinationImplDestruct(&socket->destination);
      *status = QEL_SOCKETSTATUS_MiscError;
    }
  }
  if (!built) {
    QelMutexDestruct(&socket->lock);
    QelTransportSocketBaseDestruct(&socket->base);
    QelAllocatorDeallocate(allocator, socket, sizeof *socket);
    return nullptr;
  }
  *status = 0;
  return &socket->base;
}

QelBool CreateSocketPair(QelTurnTransport* transport, const QelTransportAddress* first,
                         const QelTransportAddress* second, QelTransportSocketBase** socket1,
                         QelTransportSocketBase** socket2, QelInt* status1, QelInt* status2) {
  QelInt scratch1 = 0;
  QelInt scratch2 = 0;
  if (status1 == nullptr) status1 = &scratch1;
  if (status2 == nullptr) status2 = &scratch2;
  *socket1 = CreateSocket(transport, first, true, nullptr, status1);
  if (*socket1 == nullptr) {
    *status2 = QEL_SOCKETSTATUS_MiscError;
    return false;
  }
  *socket2 = CreateSocket(transport, second, true, SocketOf(*socket1), status2);
  if (*socket2 == nullptr) {
    DestroySocket(*socket1);
    *socket1 = nullptr;
    *status1 = QEL_SOCKETSTATUS_MiscError;
    return false;
  }
  *status1 = 0;
  *status2 = 0;
  return true;
}

void DestroySocket(QelTransportSocketBase* base) {
  QelTurnSocket* socket = SocketOf(base);
  QelAllocator* allocator = socket->transport->allocator;
  QelTurnAllocationStopNow(&socket->allocation);
  QelTurnClientStop(&socket->client);
  QelSharedPtr_QelTurnAllocationImplDestruct(&socket->allocation);
  QelSharedPtr_QelTurnClientImplDestruct(&socket->client);
  QelTransportDestroySocket(socket->transport->baseTransport, socket->baseSocket);
  QelSharedPtr_QelTurnDestinationImplDestruct(&socket->destination);
  QelMutexDestruct(&socket->lock);
  QelTransportSocketBaseDestruct(&socket->base);
  QelAllocatorDeallocate(allocator, socket, sizeof *socket);
}

}  // namespace qel::turn
