// The ICE agent of one media stream (normally two components, RTP and RTCP)
// inside an ICE multimedia session: it gathers local candidates on its
// interface addresses, keeps a chain of ICE instances (one per generation),
// sends media over the selected pairs and hands received media to its user.
// All of its state is guarded by the session's lock; its callbacks run after
// that lock was released.
#pragma once

#include "Ice/QelIceMultimediaSession.h"
#include "Ice/QelIceStreamInstance.h"
#include "Ice/QelIceTypes.h"
#include "Net/QelHost.h"
#include "Net/QelHostService.h"
#include "Net/QelTransportAddress.h"
#include "Net/QelTransportBuffer.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelTimer.h"

// After every STUN message or non-STUN packet the stream handled.
typedef void (*QelIceMessageNotificationCallback)(QelIceMediaStream* stream, QelUint component,
                                                  const QelSocketPacketInfo* receiveContext);
// Media received on a component.
typedef void (*QelIcePacketCallback)(QelIceMediaStream* stream, QelUint component, const void* data, QelSizeT length,
                                     const QelTransportAddress* source, const QelSocketPacketInfo* receiveContext);
// The stream connection of a selected pair closed.
typedef void (*QelIceComponentClosedCallback)(QelIceMediaStream* stream, QelUint component);

// The session slot of a stream not registered.
constexpr QelSizeT QEL_ICE_STREAM_INDEX_NONE = static_cast<QelSizeT>(-1);

struct QelIceMediaStream {
  QelVector_QelTransportAddress interfaces;   // local addresses and transports to gather on
  QelSharedPtr_QelIceStreamInstance current;  // never empty after construction
  QelSharedPtr_QelIceStreamInstance active;   // carries media; empty until checks complete
  QelList_QelSharedPtr_QelIceStreamInstance retiredInstances;
  QelUint nextInstanceNumber;
  QelSharedPtr_QelIceMultimediaSession session;
  QelSizeT sessionIndex;
  QelIceMessageNotificationCallback messageNotification;
  QelIcePacketCallback packetCallback;
  QelIceComponentClosedCallback componentClosed;
  void* userData;
  QelUint8 gatheringPacing;  // the three flags are changed through the session
  QelUint8 checkingPacing;
  QelUint8 checkingStarted;
  QelAllocator* allocator;
};

// Construction and teardown. Null on failure, with nothing left behind.
QelIceMediaStream* QelIceMediaStreamConstruct(QelIceMediaStream* stream, QelUint componentCount,
                                              const QelSharedPtr_QelIceMultimediaSession* session,
                                              const QelVector_QelTransportAddress* interfaces,
                                              QelIceMessageNotificationCallback messageNotification,
                                              QelIcePacketCallback packetCallback,
                                              QelIceComponentClosedCallback componentClosed, void* userData,
                                              QelAllocator* allocator);
void QelIceMediaStreamDestruct(QelIceMediaStream* stream);
QelBool QelIceMediaStreamStopInstance(QelIceMediaStream* stream, QelIceInstanceReference* instance);
QelBool QelIceMediaStreamReset(QelIceMediaStream* stream);
void QelIceMediaStreamCloseAllInstances(QelIceMediaStream* stream);

// Gathering and checking.
QelBool QelIceMediaStreamStartAddressGathering(QelIceMediaStream* stream, QelIceInstanceReference* instance,
                                               QelIceGatheringCallback callback, void* userData, QelBool* complete);
QelBool QelIceMediaStreamStopAddressGathering(QelIceMediaStream* stream, QelIceInstanceReference* instance);
QelBool QelIceMediaStreamStartConnectivityChecking(QelIceMediaStream* stream, QelIceInstanceReference* instance,
                                                   QelIceCheckingCallback callback, void* userData);
QelBool QelIceMediaStreamStopConnectivityChecking(QelIceMediaStream* stream, QelIceInstanceReference* instance);
QelBool QelIceMediaStreamConcludeConnectivityChecking(QelIceMediaStream* stream, QelIceInstanceReference* instance);
// 0 startup, 1 running, 2 finished; 3 for an instance of another stream.
QelInt QelIceMediaStreamGetGatheringState(QelIceMediaStream* stream, QelIceInstanceReference* instance);
QelInt QelIceMediaStreamGetCheckingState(QelIceMediaStream* stream, QelIceInstanceReference* instance);
// One paced step of the session's timer.
void QelIceMediaStreamPaceGathering(QelIceMediaStream* stream);

// Media over the active instance's selected pair of a component.
QelBool QelIceMediaStreamSend(QelIceMediaStream* stream, QelUint component, const void* data, QelSizeT length);
QelBool QelIceMediaStreamSendMsg(QelIceMediaStream* stream, QelUint component, const QelTransportBuffer* buffers,
                                 QelSizeT count);
// The non-STUN callback of every endpoint ICE builds.
void QelIceMediaStreamNonStunPacketReceived(QelStunEndpoint* endpoint, const void* data, QelSizeT length,
                                            QelStunConnection* connection, void* connectionContext,
                                            const QelSocketPacketInfo* receiveContext);

// The keep-alive timer of a valid server-reflexive candidate (the timer's
// data): a Binding request to the STUN server on the candidate's connection.
void QelIceMediaStreamDoStunKeepalive(QelTimer* timer, void* candidate);
// The answer to a host candidate's (the request's data) NAT64 prefix lookup.
void QelIceMediaStreamNat64ResolutionCompleted(QelHostRequest* request, void* hostCandidate, QelInt status,
                                               const QelHost* result, QelInt reserved);

// Remote state.
QelBool QelIceMediaStreamSetRemoteIceState(QelIceMediaStream* stream, const char* remoteUfrag,
                                           const char* remotePassword, QelBool remoteLite, QelBool localIsOfferer,
                                           QelIceInstanceReference* instance);
QelBool QelIceMediaStreamSetRemoteAddresses(QelIceMediaStream* stream, QelUint component,
                                            QelIceInstanceReference* instance,
                                            const QelVector_QelTransportAddress* addresses);
QelBool QelIceMediaStreamHasRemoteIceState(QelIceMediaStream* stream, QelIceInstanceReference* instance);
QelBool QelIceMediaStreamIsControlling(QelIceMediaStream* stream, QelIceInstanceReference* instance);
QelBool QelIceMediaStreamGetRemoteIceState(QelIceMediaStream* stream, QelIceInstanceReference* instance,
                                           QelString* ufrag, QelString* password, QelBool* lite);

// Queries; component ids are 1-based.
QelInt QelIceMediaStreamGetInstanceNumber(const QelIceInstanceReference* instance);
QelUint QelIceMediaStreamGetNumComponents(QelIceMediaStream* stream);
QelUint QelIceMediaStreamGetActiveComponentCount(QelIceMediaStream* stream, QelIceInstanceReference* instance);
QelBool QelIceMediaStreamSetActiveComponentCount(QelIceMediaStream* stream, QelIceInstanceReference* instance,
                                                 QelUint count);
QelBool QelIceMediaStreamGetLocalCredentials(QelIceMediaStream* stream, QelIceInstanceReference* instance,
                                             QelString* ufrag, QelString* password, QelBool* lite);
QelBool QelIceMediaStreamGetLocalCandidates(QelIceMediaStream* stream, QelUint component,
                                            QelIceInstanceReference* instance,
                                            QelVector_QelTransportAddress* candidates, QelBool validOnly);
QelBool QelIceMediaStreamGetRemoteCandidates(QelIceMediaStream* stream, QelUint component,
                                             QelIceInstanceReference* instance,
                                             QelVector_QelTransportAddress* candidates);
QelBool QelIceMediaStreamGetSelectedLocalCandidate(QelIceMediaStream* stream, QelUint component,
                                                   QelIceInstanceReference* instance, QelTransportAddress* address);
QelBool QelIceMediaStreamGetSelectedLocalBase(QelIceMediaStream* stream, QelUint component,
                                              QelIceInstanceReference* instance, QelTransportAddress* address);
QelBool QelIceMediaStreamGetSelectedRemoteCandidate(QelIceMediaStream* stream, QelUint component,
                                                    QelIceInstanceReference* instance, QelTransportAddress* address);
QelBool QelIceMediaStreamGetSelectedPairRemote(QelIceMediaStream* stream, QelUint component,
                                               QelIceInstanceReference* instance, QelTransportAddress* address);
QelTransport* QelIceMediaStreamGetSelectedTransport(QelIceMediaStream* stream, QelUint component);
QelTransportSocketBase* QelIceMediaStreamGetSelectedSocket(QelIceMediaStream* stream, QelUint component);
QelTransportConnection* QelIceMediaStreamGetSelectedConnection(QelIceMediaStream* stream, QelUint component);
QelBool QelIceMediaStreamGetCurrentInstance(QelIceMediaStream* stream, QelIceInstanceReference* instance);

// Configuration.
QelBool QelIceMediaStreamSetLocalAddresses(QelIceMediaStream* stream, const QelVector_QelTransportAddress* addresses,
                                           QelBool* gathered);
QelBool QelIceMediaStreamSetPrecedence(QelIceMediaStream* stream, QelUint precedence);
QelBool QelIceMediaStreamSetComponentPrecedence(QelIceMediaStream* stream, QelUint component, QelUint precedence);
