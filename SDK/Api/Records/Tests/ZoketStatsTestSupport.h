// Uniform access to every statistics record for the tests: its record
// operations and its JSON form, and texts to and from the form.
#pragma once

#include "Api/Records/Tests/ZoketFormTestSupport.h"
#include "Api/Records/ZoketStatsJson.h"
#include "Json/QelJsonParser.h"
#include "Os/QelString.h"

#include <gtest/gtest.h>

#include <string>

namespace zoket::test {

template <class T>
struct Stats;

// Write: the writer, with or without the nested values' allocator. Read: a
// reader that constructs, or one that sets the present members of a built record.
#define ZOKET_TEST_WRITE_NESTED(Form) Form##ToJson(r, o, a)
#define ZOKET_TEST_WRITE_LEAF(Form) Form##ToJson(r, o)
#define ZOKET_TEST_READ_CONSTRUCTS(T, Form) Form##FromJson(r, v, a)
#define ZOKET_TEST_READ_SETS(T, Form) (T##Construct(r, a), Form##FromJson(r, v))

#define ZOKET_TEST_STATS_(T, Form, Write, Read)                                             \
  template <>                                                                               \
  struct Stats<T> {                                                                         \
    static T* Construct(T* r, QelAllocator* a) { return T##Construct(r, a); }               \
    static T* ConstructCopy(T* r, const T* s) { return T##ConstructCopy(r, s); }            \
    static T* Assign(T* r, const T* s) { return T##Assign(r, s); }                          \
    static void Destruct(T* r) { T##Destruct(r); }                                          \
    static void ToJson(const T* r, QelJson* o, [[maybe_unused]] QelAllocator* a) { Write; } \
    static void FromJson(T* r, const QelJson* v, QelAllocator* a) { Read; }                 \
  };
#define ZOKET_TEST_STATS(T, Form) \
  ZOKET_TEST_STATS_(T, Form, ZOKET_TEST_WRITE_NESTED(Form), ZOKET_TEST_READ_CONSTRUCTS(T, Form))
#define ZOKET_TEST_STATS_LEAF(T, Form) \
  ZOKET_TEST_STATS_(T, Form, ZOKET_TEST_WRITE_LEAF(Form), ZOKET_TEST_READ_CONSTRUCTS(T, Form))
#define ZOKET_TEST_STATS_FIELDS(T, Form) \
  ZOKET_TEST_STATS_(T, Form, ZOKET_TEST_WRITE_LEAF(Form), ZOKET_TEST_READ_SETS(T, Form))

ZOKET_TEST_STATS(ZoketEndpointStats, ZoketEndpointStats)
ZOKET_TEST_STATS_LEAF(ZoketNetworkInterfaceStats, ZoketNetworkInterfaceStats)
ZOKET_TEST_STATS(ZoketUserStats, ZoketUserStats)
ZOKET_TEST_STATS(ZoketRoomStats, ZoketRoomStats)
ZOKET_TEST_STATS_FIELDS(ZoketBandwidthStats, ZoketBandwidthStats)
ZOKET_TEST_STATS_FIELDS(ZoketRateShaperStats, ZoketRateShaperStats)
ZOKET_TEST_STATS(ZoketParticipantStats, ZoketParticipantStats)
ZOKET_TEST_STATS_LEAF(ZoketParticipantGenerationStats, ZoketParticipantGenerationStats)
ZOKET_TEST_STATS_LEAF(ZoketNetworkTransportStats, ZoketConnectionStats)
ZOKET_TEST_STATS(ZoketLocalVideoSourceStats, ZoketLocalVideoSourceStats)
ZOKET_TEST_STATS(ZoketRemoteVideoSourceStats, ZoketRemoteVideoSourceStats)
ZOKET_TEST_STATS_LEAF(ZoketLocalRendererStats, ZoketLocalRendererStats)
ZOKET_TEST_STATS_LEAF(ZoketLocalRendererStreamStats, ZoketLocalRendererStreamStats)
ZOKET_TEST_STATS_LEAF(ZoketRemoteRendererStreamStats, ZoketRemoteRendererStreamStats)
ZOKET_TEST_STATS(ZoketLocalMicrophoneStats, ZoketLocalMicrophoneStats)
ZOKET_TEST_STATS(ZoketRemoteMicrophoneStats, ZoketRemoteMicrophoneStats)
ZOKET_TEST_STATS_LEAF(ZoketLocalSpeakerStats, ZoketLocalSpeakerStats)
ZOKET_TEST_STATS_LEAF(ZoketLocalSpeakerStreamStats, ZoketLocalSpeakerStreamStats)
ZOKET_TEST_STATS_LEAF(ZoketRemoteSpeakerStreamStats, ZoketRemoteSpeakerStreamStats)

// The record's JSON form as text.
template <class T>
std::string Text(const T* record, QelAllocator* allocator) {
  return FormText([&](QelJson* object) { Stats<T>::ToJson(record, object, allocator); }, allocator);
}

// A record read from JSON text (which must parse); construct-only on the record.
template <class T>
void Read(T* record, const std::string& text, QelAllocator* allocator) {
  QelJson value;
  ASSERT_NE(nullptr, QelJsonConstruct(&value, text.c_str(), allocator)) << text;
  Stats<T>::FromJson(record, &value, allocator);
  QelJsonDestruct(&value);
}

}  // namespace zoket::test
