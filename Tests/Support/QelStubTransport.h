// A transport with no network below it, for the tests, fuzz targets and
// benchmarks that drive a transport's user by hand. Its one socket starts at
// once; connections are the owner's records, made and destroyed through the
// owner's hooks, and what they send goes to the owner's hook. Slots without a
// hook do nothing and report failure.
#pragma once

#include "Net/QelTransportPlugIn.h"

struct QelStubTransportHooks {
  QelTransportSocketCreateConnectionFunction createConnection;
  QelTransportSocketDestroyConnectionFunction destroyConnection;
  QelTransportConnectionSendFunction send;
  QelTransportConnectionGetStateFunction getState;  // none: the connection counts as connected
};

struct QelStubTransport {
  QelTransport transport;  // what the code under test is given
  QelTransportSocketBase socket;
  const char* name;
  QelBool reliable;
  QelTransportPlugIn transportTable;
  QelTransportSocketPlugIn socketTable;
  QelTransportConnectionPlugIn connectionTable;  // for the connections the hooks hand out
};

// `name` is the plug-in's and the address type's name; it must outlive the stub.
QelStubTransport* QelStubTransportConstruct(QelStubTransport* stub, const char* name, QelBool reliable,
                                            const QelStubTransportHooks& hooks);
