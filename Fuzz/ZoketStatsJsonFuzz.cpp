// Pages send statistics records and other API records as JSON arguments. Any text that parses must
// read into the endpoint, user and room statistics, a chat message, a contact, a directory search
// contact, room information, room properties, a video capability and a log record without fault,
// whatever the kinds of its members; what a record writes must read back into a record
// that writes the same text (write, read, write is a fixed point); the forms of
// the endpoint and the contacts written straight as text must be the value
// tree's bytes; and every block taken from the allocator comes back with its
// size.
#include "Api/Records/ZoketChatMessage.h"
#include "Api/Records/ZoketContact.h"
#include "Api/Records/ZoketLogRecord.h"
#include "Api/Records/ZoketRoomInfo.h"
#include "Api/Records/ZoketRoomProperties.h"
#include "Api/Records/ZoketStatsJson.h"
#include "Api/Records/ZoketUserSearchContact.h"
#include "Api/Records/ZoketVideoCapability.h"
#include "Json/QelJson.h"
#include "QelFuzzCheckedHeap.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::size_t liveBlocks = 0;

QelAllocator* CountedHeap() {
  static QelAllocator heap{[](QelAllocator*, QelSizeT size) -> void* {
                             void* block = QelAllocatorAllocate(QelFuzzCheckedHeap(), size);
                             if (block != nullptr) ++liveBlocks;
                             return block;
                           },
                           [](QelAllocator*, void* block, QelSizeT size) {
                             --liveBlocks;
                             QelAllocatorDeallocate(QelFuzzCheckedHeap(), block, size);
                           },
                           static_cast<QelSizeT>(-1), nullptr};
  return &heap;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

template <class T, void (*Destruct)(T*), QelJson* (*ToJson)(const T*, QelJson*, QelAllocator*),
          T* (*FromJson)(T*, const QelJson*, QelAllocator*)>
std::string Written(const T* record) {
  QelAllocator* heap = CountedHeap();
  QelJson object;
  Check(QelJsonConstructObject(&object, heap) != nullptr);
  ToJson(record, &object, heap);
  QelString text;
  QelStringConstructDefault(&text, heap);
  Check(QelJsonSerialize(&object, &text));
  std::string result(QelStringCStr(&text), text.length);
  QelStringDestruct(&text);
  QelJsonDestruct(&object);
  return result;
}

template <class T, void (*Destruct)(T*), QelJson* (*ToJson)(const T*, QelJson*, QelAllocator*),
          T* (*FromJson)(T*, const QelJson*, QelAllocator*)>
void RoundTrip(const QelJson* value) {
  using Form = decltype(&Written<T, Destruct, ToJson, FromJson>);
  const Form written = &Written<T, Destruct, ToJson, FromJson>;
  QelAllocator* heap = CountedHeap();
  T record;
  FromJson(&record, value, heap);
  const std::string first = written(&record);
  Destruct(&record);
  QelJson again;
  Check(QelJsonConstruct(&again, first.c_str(), heap) != nullptr);
  FromJson(&record, &again, heap);
  Check(written(&record) == first);
  Destruct(&record);
  QelJsonDestruct(&again);
}

// What a record writes straight as text must be the bytes of its tree.
template <class T, void (*Destruct)(T*), QelJson* (*ToJson)(const T*, QelJson*, QelAllocator*),
          T* (*FromJson)(T*, const QelJson*, QelAllocator*), QelBool (*WriteText)(const T*, QelString*)>
void TextMatchesTree(const QelJson* value) {
  QelAllocator* heap = CountedHeap();
  T record;
  FromJson(&record, value, heap);
  QelString text;
  QelStringConstructDefault(&text, heap);
  Check(WriteText(&record, &text));
  Check(std::string(QelStringCStr(&text), text.length) == Written<T, Destruct, ToJson, FromJson>(&record));
  QelStringDestruct(&text);
  Destruct(&record);
}

// The message's writer takes its object's allocator.
QelJson* MessageToJson(const ZoketChatMessage* message, QelJson* object, QelAllocator*) {
  return ZoketChatMessageToJson(message, object);
}

// The log record's form builds nothing and reads no texts.
QelJson* LogToJson(const ZoketLogRecord* record, QelJson* object, QelAllocator*) {
  return ZoketLogRecordToJson(record, object);
}
ZoketLogRecord* LogFromJson(ZoketLogRecord* record, const QelJson* value, QelAllocator*) {
  return ZoketLogRecordFromJson(record, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  QelJson value;
  if (QelJsonConstruct(&value, text.c_str(), CountedHeap()) != nullptr) {
    RoundTrip<ZoketEndpointStats, ZoketEndpointStatsDestruct, ZoketEndpointStatsToJson, ZoketEndpointStatsFromJson>(
        &value);
    TextMatchesTree<ZoketEndpointStats, ZoketEndpointStatsDestruct, ZoketEndpointStatsToJson,
                    ZoketEndpointStatsFromJson, ZoketEndpointStatsWriteJson>(&value);
    TextMatchesTree<ZoketContact, ZoketContactDestruct, ZoketContactToJson, ZoketContactFromJson,
                    ZoketContactWriteJson>(&value);
    TextMatchesTree<ZoketUserSearchContact, ZoketUserSearchContactDestruct, ZoketContactInfoToJson,
                    ZoketContactInfoFromJson, ZoketContactInfoWriteJson>(&value);
    RoundTrip<ZoketUserStats, ZoketUserStatsDestruct, ZoketUserStatsToJson, ZoketUserStatsFromJson>(&value);
    RoundTrip<ZoketRoomStats, ZoketRoomStatsDestruct, ZoketRoomStatsToJson, ZoketRoomStatsFromJson>(&value);
    RoundTrip<ZoketChatMessage, ZoketChatMessageDestruct, MessageToJson, ZoketChatMessageFromJson>(&value);
    RoundTrip<ZoketContact, ZoketContactDestruct, ZoketContactToJson, ZoketContactFromJson>(&value);
    RoundTrip<ZoketUserSearchContact, ZoketUserSearchContactDestruct, ZoketContactInfoToJson, ZoketContactInfoFromJson>(
        &value);
    RoundTrip<ZoketRoomInfo, ZoketRoomInfoDestruct, ZoketRoomInfoToJson, ZoketRoomInfoFromJson>(&value);
    RoundTrip<ZoketRoomProperties, ZoketRoomPropertiesDestruct, ZoketRoomPropertiesToJson, ZoketRoomPropertiesFromJson>(
        &value);
    RoundTrip<ZoketVideoCapability, ZoketVideoCapabilityDestruct, ZoketVideoCapabilityToJson,
              ZoketVideoCapabilityFromJson>(&value);
    RoundTrip<ZoketLogRecord, ZoketLogRecordDestruct, LogToJson, LogFromJson>(&value);
  }
  QelJsonDestruct(&value);
  Check(liveBlocks == 0);
  return 0;
}
