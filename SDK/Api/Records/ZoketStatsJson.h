// JSON forms of the statistics records: one object per record, members set in
// ascending byte order of their names, nested records as objects and nested
// vectors as arrays (always present, [] when empty). A format member is
// written by its enumerator name and left out for a value without one.
//
// Writers fill a new empty object and return it; forms with nested objects
// or arrays take the allocator of those. A member that cannot be made for
// lack of memory is missing. Readers construct the record from any JSON
// value and never fail: a member that is absent or of the wrong kind leaves
// its field at the default, except a number member of another kind, which
// reads as 0; "format" is matched by name ignoring ASCII case. The bandwidth
// and rate shaper readers set only the present members of an existing record.
#pragma once

#include "Api/Records/ZoketStats.h"
#include "Json/QelJsonValue.h"

QelJson* ZoketNetworkInterfaceStatsToJson(const ZoketNetworkInterfaceStats* record, QelJson* object);
ZoketNetworkInterfaceStats* ZoketNetworkInterfaceStatsFromJson(ZoketNetworkInterfaceStats* record, const QelJson* value,
                                                               QelAllocator* allocator);
QelJson* ZoketBandwidthStatsToJson(const ZoketBandwidthStats* record, QelJson* object);
ZoketBandwidthStats* ZoketBandwidthStatsFromJson(ZoketBandwidthStats* record, const QelJson* value);
QelJson* ZoketRateShaperStatsToJson(const ZoketRateShaperStats* record, QelJson* object);
ZoketRateShaperStats* ZoketRateShaperStatsFromJson(ZoketRateShaperStats* record, const QelJson* value);
QelJson* ZoketLocalRendererStreamStatsToJson(const ZoketLocalRendererStreamStats* record, QelJson* object);
ZoketLocalRendererStreamStats* ZoketLocalRendererStreamStatsFromJson(ZoketLocalRendererStreamStats* record,
                                                                     const QelJson* value, QelAllocator* allocator);
QelJson* ZoketRemoteRendererStreamStatsToJson(const ZoketRemoteRendererStreamStats* record, QelJson* object);
ZoketRemoteRendererStreamStats* ZoketRemoteRendererStreamStatsFromJson(ZoketRemoteRendererStreamStats* record,
                                                                       const QelJson* value, QelAllocator* allocator);
QelJson* ZoketLocalSpeakerStreamStatsToJson(const ZoketLocalSpeakerStreamStats* record, QelJson* object);
ZoketLocalSpeakerStreamStats* ZoketLocalSpeakerStreamStatsFromJson(ZoketLocalSpeakerStreamStats* record,
                                                                   const QelJson* value, QelAllocator* allocator);
QelJson* ZoketRemoteSpeakerStreamStatsToJson(const ZoketRemoteSpeakerStreamStats* record, QelJson* object);
ZoketRemoteSpeakerStreamStats* ZoketRemoteSpeakerStreamStatsFromJson(ZoketRemoteSpeakerStreamStats* record,
                                                                     const QelJson* value, QelAllocator* allocator);
QelJson* ZoketLocalRendererStatsToJson(const ZoketLocalRendererStats* record, QelJson* object);
ZoketLocalRendererStats* ZoketLocalRendererStatsFromJson(ZoketLocalRendererStats* record, const QelJson* value,
                                                         QelAllocator* allocator);
QelJson* ZoketLocalSpeakerStatsToJson(const ZoketLocalSpeakerStats* record, QelJson* object);
ZoketLocalSpeakerStats* ZoketLocalSpeakerStatsFromJson(ZoketLocalSpeakerStats* record, const QelJson* value,
                                                       QelAllocator* allocator);
QelJson* ZoketParticipantGenerationStatsToJson(const ZoketParticipantGenerationStats* record, QelJson* object);
ZoketParticipantGenerationStats* ZoketParticipantGenerationStatsFromJson(ZoketParticipantGenerationStats* record,
                                                                         const QelJson* value, QelAllocator* allocator);
QelJson* ZoketConnectionStatsToJson(const ZoketNetworkTransportStats* record, QelJson* object);
ZoketNetworkTransportStats* ZoketConnectionStatsFromJson(ZoketNetworkTransportStats* record, const QelJson* value,
                                                         QelAllocator* allocator);
QelJson* ZoketLocalVideoSourceStatsToJson(const ZoketLocalVideoSourceStats* record, QelJson* object,
                                          QelAllocator* allocator);
ZoketLocalVideoSourceStats* ZoketLocalVideoSourceStatsFromJson(ZoketLocalVideoSourceStats* record, const QelJson* value,
                                                               QelAllocator* allocator);
QelJson* ZoketRemoteVideoSourceStatsToJson(const ZoketRemoteVideoSourceStats* record, QelJson* object,
                                           QelAllocator* allocator);
ZoketRemoteVideoSourceStats* ZoketRemoteVideoSourceStatsFromJson(ZoketRemoteVideoSourceStats* record,
                                                                 const QelJson* value, QelAllocator* allocator);
QelJson* ZoketLocalMicrophoneStatsToJson(const ZoketLocalMicrophoneStats* record, QelJson* object,
                                         QelAllocator* allocator);
ZoketLocalMicrophoneStats* ZoketLocalMicrophoneStatsFromJson(ZoketLocalMicrophoneStats* record, const QelJson* value,
                                                             QelAllocator* allocator);
QelJson* ZoketRemoteMicrophoneStatsToJson(const ZoketRemoteMicrophoneStats* record, QelJson* object,
                                          QelAllocator* allocator);
ZoketRemoteMicrophoneStats* ZoketRemoteMicrophoneStatsFromJson(ZoketRemoteMicrophoneStats* record, const QelJson* value,
                                                               QelAllocator* allocator);
QelJson* ZoketParticipantStatsToJson(const ZoketParticipantStats* record, QelJson* object, QelAllocator* allocator);
ZoketParticipantStats* ZoketParticipantStatsFromJson(ZoketParticipantStats* record, const QelJson* value,
                                                     QelAllocator* allocator);
QelJson* ZoketRoomStatsToJson(const ZoketRoomStats* record, QelJson* object, QelAllocator* allocator);
ZoketRoomStats* ZoketRoomStatsFromJson(ZoketRoomStats* record, const QelJson* value, QelAllocator* allocator);
QelJson* ZoketUserStatsToJson(const ZoketUserStats* record, QelJson* object, QelAllocator* allocator);
ZoketUserStats* ZoketUserStatsFromJson(ZoketUserStats* record, const QelJson* value, QelAllocator* allocator);
QelJson* ZoketEndpointStatsToJson(const ZoketEndpointStats* record, QelJson* object, QelAllocator* allocator);
// Appends the endpoint's form as text, byte for byte what
// ZoketEndpointStatsToJson and QelJsonSerialize write, without the value
// tree: the form the endpoint answers and logs for every statistics request.
// False, with the output as it was, when the output cannot grow.
QelBool ZoketEndpointStatsWriteJson(const ZoketEndpointStats* record, QelString* output);
ZoketEndpointStats* ZoketEndpointStatsFromJson(ZoketEndpointStats* record, const QelJson* value,
                                               QelAllocator* allocator);