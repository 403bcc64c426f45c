// The client library's start and stop. Everything the library runs on starts
// through one module table under one process-wide use count, so that the
// plug-in shell, every endpoint and every connector take and drop the
// library on their own: the first taker starts every module in order, the
// last one stops them in reverse. A module that fails to start undoes the
// ones started before it.
//
// Entries join the table in the library's start order as their subsystems
// arrive. Starts and stops run on one thread at a time.
#pragma once

#include "Api/ZoketTransportHandle.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"

// Takes one use; true when the library runs afterwards.
QelBool ZoketClientInitialize(void);
// Drops one use; the last one stops the library. A stop without a start is
// ignored.
void ZoketClientUninitialize(void);
// Takes one more use of a running library; false, taking nothing, while it
// is stopped. For threads that must keep a running library up until they are
// done but must never start it.
QelBool ZoketClientInitializeIfRunning(void);

// The texts of the client module, kept while the library runs; null before
// the first start and after the last stop.
// The library's version, "4.1.12.8".
const QelString* ZoketClientGetVersionString(void);
// The framework's version, four dotted numbers.
const QelString* ZoketClientGetSdkVersionString(void);
// The build's release tag without its "$Name:" frame.
const QelString* ZoketClientGetBuildTagString(void);

// The library's log category "ZoketClient"; -1 while the library is stopped.
QelInt ZoketClientGetLogCategory(void);
// The connector's log category "ZoketConnector"; -1 while stopped.
QelInt ZoketConnectorGetLogCategory(void);

// A new use of the process's transport into `transport`; null while the
// library is stopped.
ZoketTransport* ZoketClientGetTransport(ZoketTransport* transport);
