// What another member and the room service send into an entered room, as
// the scripted signalling double carries it: chat messages, subjects,
// receipts and typing, history pages, message-search answers and changed
// room properties. Every report must reach the page whole and within its
// tables; nothing may outlive its room. Each input uses a room of its own.
#include "Api/ZoketApi.h"
#include "Api/ZoketRoom.h"
#include "Api/ZoketUser.h"
#include "Client/Conference/QelClientUser.h"
#include "Client/Model/QelRoomProperties.h"
#include "Os/QelMallocAllocator.h"
#include "QelFuzzBytes.h"
#include "Support/QelScriptedSignaling.h"
#include "Support/QelScriptedUserServices.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The input's values: big-endian numbers and texts of up to 16 bits of
// length (NULs included), read from the shared byte stream.
struct RoomReportsFuzzInput {
  QelFuzzBytes bytes;

  bool More() const { return bytes.size != 0; }
  std::uint8_t Byte() { return bytes.Next(); }
  std::uint64_t Number(int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes.Next();
    return value;
  }
  std::string Text() {
    std::size_t length = static_cast<std::size_t>(Number(2));
    if (length > bytes.size) length = bytes.size;
    std::string text(reinterpret_cast<const char*>(bytes.data), length);
    bytes.data += length;
    bytes.size -= length;
    return text;
  }
};

// What the page heard during one report.
struct RoomReportsFuzzHeard {
  std::vector<std::string> bodies;
  std::vector<std::string> subjects;
  std::vector<QelInt64> reads;
  std::vector<ZoketChatMessageTypingIndication> typing;
  int histories = 0;
  int searches = 0;
  int properties = 0;
};
RoomReportsFuzzHeard roomReportsFuzzHeard;

void RoomReportsFuzzMessage(const ZoketRoom*, const ZoketParticipant*, const ZoketChatMessage* message) {
  roomReportsFuzzHeard.bodies.emplace_back(QelStringCStr(&message->body));
}
void RoomReportsFuzzRead(const ZoketRoom*, const ZoketParticipant*, QelInt64 messageId) {
  roomReportsFuzzHeard.reads.push_back(messageId);
}
void RoomReportsFuzzTyping(const ZoketRoom*, const ZoketParticipant*, ZoketChatMessageTypingIndication indication) {
  roomReportsFuzzHeard.typing.push_back(indication);
}
void RoomReportsFuzzSubject(const ZoketRoom*, const char* subject) {
  roomReportsFuzzHeard.subjects.emplace_back(subject);
}

void RoomReportsFuzzCheckMessages(const QelVector_ZoketChatMessage* messages) {
  for (const ZoketChatMessage* m = messages->begin; m != messages->end; ++m) {
    if (m->type < ZOKET_CHATMESSAGETYPE_Chat || m->type > ZOKET_CHATMESSAGETYPE_MediaStop) std::abort();
    std::strlen(QelStringCStr(&m->body));
    std::strlen(QelStringCStr(&m->userId));
  }
}
void RoomReportsFuzzHistory(const ZoketRoom*, const QelVector_ZoketChatMessage* messages, QelInt64 size,
                            ZoketRoomSearchResult result) {
  if (size != messages->end - messages->begin && result == ZOKET_ROOMSEARCHRESULT_OK) std::abort();
  RoomReportsFuzzCheckMessages(messages);
  ++roomReportsFuzzHeard.histories;
}
void RoomReportsFuzzSearch(const ZoketRoom*, const char* text, const QelVector_ZoketChatMessage* messages,
                           ZoketRoomSearchResult result) {
  if (text == nullptr || result < ZOKET_ROOMSEARCHRESULT_OK || result > ZOKET_ROOMSEARCHRESULT_MiscRemoteError)
    std::abort();
  if (result != ZOKET_ROOMSEARCHRESULT_OK && messages->begin != messages->end) std::abort();
  for (const ZoketChatMessage* m = messages->begin; m != messages->end; ++m)
    if (QelStringIsEmpty(&m->body)) std::abort();
  RoomReportsFuzzCheckMessages(messages);
  ++roomReportsFuzzHeard.searches;
}
void RoomReportsFuzzProperties(const ZoketRoom*, const ZoketRoomProperties* properties) {
  std::strlen(QelStringCStr(&properties->name));
  std::strlen(QelStringCStr(&properties->description));
  ++roomReportsFuzzHeard.properties;
}

// Two signed-in users of the double, kept across inputs.
struct RoomReportsFuzzParty {
  RoomReportsFuzzParty(qel::test::ScriptedConference* conference, const char* address) : scripted(conference, address) {
    if (ZoketEndpointConstruct(&endpoint, nullptr, ZOKET_LOCALRENDERERVIEWSTYLE_Default, 8, nullptr, nullptr, nullptr,
                               QelAllocatorGetDefault()) == nullptr ||
        ZoketUserConstruct(&user, &endpoint, QelAllocatorGetDefault()) == nullptr ||
        QelClientUserBindSignalingInterface(ZoketUserGetClientUser(user.object), scripted.Interface()) != 0)
      std::abort();
  }
  qel::test::ScriptedUser scripted;
  ZoketEndpoint endpoint{};
  ZoketUser user{};
};

struct RoomReportsFuzzWorld {
  RoomReportsFuzzWorld() : alice(&conference, "alice@example.com"), bob(&conference, "bob@example.com") {
    alice.scripted.SetRoomSearchAnswer([this](const QelRoomSearchRequest* request) {
      QelSearchResult result;
      qel::test::MakeSearchResult(&result, searchItems, searchCount, searchStatus, QelAllocatorGetDefault());
      request->callback(request, &result, request->userData);
      QelSearchResultDestruct(&result);
    });
  }
  qel::test::ScriptedConference conference;
  RoomReportsFuzzParty alice;
  RoomReportsFuzzParty bob;
  // The next search answer.
  std::vector<qel::test::SearchItemSpec> searchItems;
  QelInt searchCount = 0;
  QelInt searchStatus = 0;
  std::uint64_t rooms = 0;
};

RoomReportsFuzzWorld* RoomReportsFuzzTheWorld() {
  // Kept for the process: the library's threads outlive any one input.
  static RoomReportsFuzzWorld* world = [] {
    if (!ZoketClientInitialize()) std::abort();
    return new RoomReportsFuzzWorld();
  }();
  return world;
}

bool RoomReportsFuzzEnter(RoomReportsFuzzParty* party, const std::string& roomId, ZoketRoom* room) {
  if (ZoketRoomConstructFromId(room, &party->user, roomId.c_str(), "token", QelAllocatorGetDefault()) == nullptr)
    return false;
  ZoketRoomRegisterMessageEventListener(room->object, RoomReportsFuzzMessage, nullptr, RoomReportsFuzzRead,
                                        RoomReportsFuzzTyping);
  ZoketRoomRegisterSubjectEventListener(room->object, RoomReportsFuzzSubject);
  ZoketRoomRegisterRoomPropertiesEventListener(room->object, RoomReportsFuzzProperties);
  return ZoketRoomEnter(room->object, nullptr, nullptr);
}

void RoomReportsFuzzSearchItems(RoomReportsFuzzInput* in, RoomReportsFuzzWorld* world) {
  static const char* const kFields[] = {"messageId", "userId", "message", "type", "time", "occupantId"};
  world->searchItems.clear();
  const int items = in->Byte() % 6;
  for (int i = 0; i < items; ++i) {
    qel::test::SearchItemSpec item;
    const int fields = in->Byte() % 7;
    for (int f = 0; f < fields; ++f) item.push_back({kFields[in->Byte() % 6], {in->Text()}, {}});
    world->searchItems.push_back(item);
  }
  world->searchCount = static_cast<QelInt>(in->Number(2));
  world->searchStatus = in->Byte() % 6;
}

void RoomReportsFuzzProperties(RoomReportsFuzzInput* in, RoomReportsFuzzWorld* world, const std::string& roomId) {
  QelRoomProperties properties;
  if (QelRoomPropertiesConstruct(&properties, QelAllocatorGetDefault()) == nullptr) return;
  const std::uint8_t present = in->Byte();
  QelString text{};
  QelStringConstructDefault(&text, QelAllocatorGetDefault());
  const std::string name = in->Text(), description = in->Text(), member = in->Text();
  if (present & 1) QelRoomPropertiesSetNameCStr(&properties, name.c_str());
  if (present & 2) {
    QelStringAssignCStr(&text, description.c_str());
    QelRoomPropertiesSetDescription(&properties, &text);
  }
  if (present & 4)
    QelRoomPropertiesSetClearanceCStr(&properties, member.c_str(), static_cast<QelRoomClearance>(in->Byte() % 7));
  if (present & 8) QelRoomPropertiesSetMaxUsers(&properties, static_cast<QelUint>(in->Number(4)));
  if (present & 16) QelRoomPropertiesSetType(&properties, static_cast<QelRoomType>(in->Byte() % 5));
  if (present & 32) QelRoomPropertiesSetPublic(&properties, in->Byte() & 1);
  if (present & 64) QelRoomPropertiesSetCreationTime(&properties, static_cast<QelTime>(in->Number(8)));
  world->conference.ChangeRoomProperties(roomId, &properties);
  QelStringDestruct(&text);
  QelRoomPropertiesDestruct(&properties);
}

void RoomReportsFuzzOne(RoomReportsFuzzInput* in, RoomReportsFuzzWorld* world, const std::string& roomId,
                        ZoketRoomImpl* alice, ZoketRoomImpl* bob) {
  RoomReportsFuzzHeard& heard = roomReportsFuzzHeard;
  switch (in->Byte() % 8) {
    case 0: {
      const std::string body = in->Text();
      const std::size_t before = heard.bodies.size();
      // The page hears the text it was sent, up to its first NUL.
      if (ZoketRoomSendMessage(bob, body.c_str()) && heard.bodies.size() == before + 1 &&
          heard.bodies.back() != body.c_str())
        std::abort();
      break;
    }
    case 1: {
      const std::string subject = in->Text();
      const std::size_t before = heard.subjects.size();
      if (ZoketRoomSetSubject(bob, subject.c_str()) && heard.subjects.size() > before &&
          heard.subjects.back() != subject.c_str())
        std::abort();
      break;
    }
    case 2: {
      ZoketRoomSendMessageTypingIndication(bob, static_cast<ZoketChatMessageTypingIndication>(in->Number(4)));
      for (ZoketChatMessageTypingIndication t : heard.typing)
        if (t < ZOKET_CHATMESSAGETYPINGINDICATION_Active || t > ZOKET_CHATMESSAGETYPINGINDICATION_None) std::abort();
      break;
    }
    case 3: {
      const QelInt64 id = static_cast<QelInt64>(in->Number(8));
      const std::size_t before = heard.reads.size();
      if (ZoketRoomSendMessageAcknowledged(bob, id) && heard.reads.size() == before + 1 && heard.reads.back() != id)
        std::abort();
      break;
    }
    case 4: ZoketRoomGetHistory(alice, in->Byte(), RoomReportsFuzzHistory); break;
    case 5: {
      const QelInt64 id = static_cast<QelInt64>(in->Number(8));
      const QelUint before = in->Byte(), after = in->Byte();
      // Around a message, or around a moment.
      if (in->Byte() & 1)
        ZoketRoomGetHistoryByTime(alice, id, before, after, RoomReportsFuzzHistory);
      else
        ZoketRoomGetHistoryById(alice, id, before, after, RoomReportsFuzzHistory);
      break;
    }
    case 6: {
      RoomReportsFuzzSearchItems(in, world);
      const std::string text = in->Text();
      ZoketRoomMessageSearch(alice, text.c_str(), in->Byte(), in->Byte(), RoomReportsFuzzSearch);
      break;
    }
    default: RoomReportsFuzzProperties(in, world, roomId); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RoomReportsFuzzWorld* world = RoomReportsFuzzTheWorld();
  const std::string roomId = "fuzz" + std::to_string(world->rooms++);
  roomReportsFuzzHeard = RoomReportsFuzzHeard{};
  ZoketRoom alice{}, bob{};
  if (!RoomReportsFuzzEnter(&world->alice, roomId, &alice) || !RoomReportsFuzzEnter(&world->bob, roomId, &bob))
    std::abort();
  RoomReportsFuzzInput in{{data, size}};
  for (int op = 0; op < 64 && in.More(); ++op) RoomReportsFuzzOne(&in, world, roomId, alice.object, bob.object);
  ZoketRoomLeave(bob.object);
  ZoketRoomLeave(alice.object);
  ZoketRoomDestruct(&bob);
  ZoketRoomDestruct(&alice);
  world->conference.ForgetChat(roomId);
  return 0;
}
