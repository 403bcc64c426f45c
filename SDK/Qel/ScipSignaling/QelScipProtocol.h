// The SCIP vocabulary on the framed XML stream of the transaction stack: how
// a SCIP packet opens and closes, how one is read, whom it comes from and how
// its requests, responses and acknowledgements reach the remote entity that
// sent it; and the transaction messages through which SCIP requests and
// responses are numbered and written.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Scip/QelScip.h"
#include "Signaling/QelRemoteEntity.h"
#include "Signaling/QelZoketProtocol.h"

// The version every SCIP packet carries; packets of any other are dropped.
constexpr QelUint QEL_SCIP_PACKET_VERSION = 2;
// Requests, responses and acknowledgements are written with short names.
constexpr QelUint QEL_SCIP_SERIALIZE_COMPACT = 1;

struct QelScipProtocol {
  QelZoketProtocol zoket;
  QelAllocator* allocator;
};

QelScipProtocol* QelScipProtocolConstruct(QelScipProtocol* protocol, QelAllocator* allocator);
void QelScipProtocolDestruct(QelScipProtocol* protocol);
QelStackProtocol* QelScipProtocolGetStackProtocol(QelScipProtocol* protocol);

QelBool QelScipProtocolBuildEnvelope(QelZoketProtocol* protocol, const QelString* localUri, const QelString* remoteUri,
                                     QelString* header, QelString* trailer);
void* QelScipProtocolParsePacket(QelZoketProtocol* protocol, const char* packet);
void QelScipProtocolProcessMessage(QelZoketProtocol* protocol, QelRemoteEntity* entity, void* packet);

// A request or response handed to the transaction layer; the message borrows
// the record, which the caller keeps alive while the message is in use.
struct QelScipRequestTransactionMessage {
  QelTransactionMessage base;
  QelScipRequest* request;
};

struct QelScipResponseTransactionMessage {
  QelTransactionMessage base;
  QelScipResponse* response;
};

QelScipRequestTransactionMessage* QelScipRequestTransactionMessageConstruct(QelScipRequestTransactionMessage* message,
                                                                            QelScipRequest* request);
QelScipResponseTransactionMessage* QelScipResponseTransactionMessageConstruct(
    QelScipResponseTransactionMessage* message, QelScipResponse* response);
// What the transaction layer hands back: the record inside a message it was
// given or read.
const QelScipRequest* QelScipRequestOfMessage(const void* message);
const QelScipResponse* QelScipResponseOfMessage(const void* message);
