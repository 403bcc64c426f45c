#include "Support/QelStubTransport.h"

#include <cstddef>

namespace {

QelStubTransport* StubOf(QelTransport* transport) {
  static_assert(offsetof(QelStubTransport, transport) == 0);
  return reinterpret_cast<QelStubTransport*>(transport);
}

QelTransportSocketBase* CreateSocket(QelTransport* transport, const QelTransportAddress*, QelInt*) {
  QelStubTransport* stub = StubOf(transport);
  return QelTransportSocketBaseConstruct(&stub->socket, &stub->socketTable);
}
void DestroySocket(QelTransport*, QelTransportSocketBase* socket) { QelTransportSocketBaseDestruct(socket); }
QelBool ConstructAddress(QelTransport*, QelTransportAddress*, const char*, QelSizeT) { return true; }
const char* Name(QelTransport* transport) { return StubOf(transport)->name; }
QelBool Reliable(QelTransport* transport) { return StubOf(transport)->reliable; }
QelBool No(QelTransport*) { return false; }

QelBool SocketStart(QelTransportSocketBase*, QelTransportReceiver*, QelInt*) { return true; }
QelBool SocketStop(QelTransportSocketBase*) { return true; }

}  // namespace

QelStubTransport* QelStubTransportConstruct(QelStubTransport* stub, const char* name, QelBool reliable,
                                            const QelStubTransportHooks& hooks) {
  *stub = QelStubTransport{};
  stub->transport.table = &stub->transportTable;
  stub->name = name;
  stub->reliable = reliable;
  QelTransportPlugIn& transport = stub->transportTable;
  transport.CreateSocket = CreateSocket;
  transport.DestroySocket = DestroySocket;
  transport.ConstructAddressFromString = ConstructAddress;
  transport.GetAddressType = Name;
  transport.GetPlugInName = Name;
  transport.IsReliable = Reliable;
  transport.IsDatagram = No;
  transport.PreservesMessageBoundaries = No;
  transport.IsRelayed = No;
  QelTransportSocketPlugIn& socket = stub->socketTable;
  socket.Start = SocketStart;
  socket.Stop = SocketStop;
  socket.CreateConnection = hooks.createConnection;
  socket.DestroyConnection = hooks.destroyConnection;
  stub->connectionTable.GetState = hooks.getState;
  stub->connectionTable.Send = hooks.send;
  QelTransportSocketBaseConstruct(&stub->socket, &stub->socketTable);
  return stub;
}
