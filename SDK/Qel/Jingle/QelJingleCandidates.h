// ICE candidates of a media line as the candidate elements of its ICE-UDP
// transport, and the transport addresses of its RTP and RTCP components.
#pragma once

#include "Media/QelMediaDescription.h"
#include "Net/QelTransportAddress.h"
#include "Net/QelTransportManager.h"
#include "Xmpp/Bindings/QelJingleTransport.h"

// Component 1 for the RTP component (id 0), 2 for any other; protocol the
// transport's address-type name in lower case, as peers write it. False,
// nothing built, when the address text is 256 bytes or more or has no port.
QelBool QelJingleCandidateConstructFromGeneric(QelJingleCandidate* candidate, QelInt componentId,
                                               const QelTransportAddress* transportAddress, QelAllocator* allocator);

// The protocol is matched without case: "udp" always, "tcp" only when
// iceTcp says ICE-TCP candidates are meant; any other protocol, or one
// whose transport is not registered, drops the candidate, as does a
// priority beyond 32 bits or a type outside host, srflx, prflx and relay.
// False, nothing built, then.
QelBool QelTransportAddressConstructFromJingle(QelTransportAddress* transportAddress,
                                               const QelJingleCandidate* candidate,
                                               QelTransportManager* transportManager, QelBool iceTcp,
                                               QelAllocator* allocator);

// Appends the addresses of each list to its component (either component
// may be null: its list is skipped); a candidate that gives no address is
// left out. False when an append fails.
QelBool QelMediaComponentsAddCandidatesFromJingle(QelMediaDescription* mediaDescription,
                                                  QelMediaComponent* rtpComponent, QelMediaComponent* rtcpComponent,
                                                  const QelVector_QelJingleCandidate* rtpCandidates,
                                                  const QelVector_QelJingleCandidate* rtcpCandidates,
                                                  QelTransportManager* transportManager, QelBool iceTcp,
                                                  QelAllocator* allocator);
