// Conference information and participant notifications in any order,
// repeated, full and partial, fed through the scripted signalling double
// into a room with media enabled: every block goes back with its size, and
// nothing is ever reported about a participant that signalling never added.
#include "Client/Conference/QelRoom.h"
#include "QelFuzzBytes.h"
#include "QelFuzzCheckedHeap.h"
#include "Session/QelSessionParticipant.h"
#include "Support/QelFakeConferenceMedia.h"
#include "Support/QelScriptedSignaling.h"

#include <cstdlib>
#include <string>

namespace {

constexpr int kConferenceFuzzIds = 8;

// Known participants are "p0".."p7"; "u0".."u7" are never added.
std::string ConferenceFuzzId(QelFuzzBytes* in) {
  const std::uint8_t byte = in->Next();
  return std::string(byte & 0x80 ? "u" : "p") + std::to_string(byte % kConferenceFuzzIds);
}

void ConferenceFuzzCheck(const QelRemoteParticipant* participant) {
  if (QelRemoteParticipantGetId(participant)[0] != 'p') std::abort();
}

QelClientUserCallbacks ConferenceFuzzCallbacks() {
  QelClientUserCallbacks c{};
  c.participantAdded = [](QelClientUser*, const QelRoom*, const QelRemoteParticipant* p, void*) {
    ConferenceFuzzCheck(p);
  };
  c.participantRemoved = c.participantAdded;
  c.participantUpdated = c.participantAdded;
  c.remoteMediaEnable = c.participantAdded;
  c.remoteMediaDisable = c.participantAdded;
  c.sourcesUpdated = c.participantAdded;
  c.remoteSourceAdded = [](QelClientUser*, const QelRoom*, const QelRemoteParticipant* p, const QelRemoteSource*,
                           void*) { ConferenceFuzzCheck(p); };
  c.remoteSourceUpdated = c.remoteSourceAdded;
  c.remoteSourceRemoved = c.remoteSourceAdded;
  c.selectedParticipantsChanged = [](QelClientUser*, const QelRoom*, const QelRoomSelectedParticipant* changes,
                                     QelSizeT count, QelSizeT, void*) {
    for (QelSizeT i = 0; i < count; ++i) ConferenceFuzzCheck(&changes[i].participant);
  };
  return c;
}

void ConferenceFuzzParticipants(QelRoomListener* l, QelRoomSignalingInterface* s, const std::string& id, bool remove) {
  QelVector_QelSessionParticipant records;
  QelVector_QelSessionParticipantConstructDefault(&records, QelFuzzCheckedHeap());
  QelSessionParticipant record;
  QelSessionParticipantConstruct(&record, id.c_str(), QelFuzzCheckedHeap());
  QelVector_QelSessionParticipantPushBack(&records, &record);
  QelSessionParticipantDestruct(&record);
  l->functions->participantsChanged(l, s, remove ? nullptr : &records, nullptr, remove ? &records : nullptr);
  QelVector_QelSessionParticipantDestruct(&records);
}

void ConferenceFuzzInformation(QelRoomListener* l, QelRoomSignalingInterface* s, QelFuzzBytes* in, int kind) {
  QelVector_QelSessionSource information;
  QelVector_QelSessionSourceConstructDefault(&information, QelFuzzCheckedHeap());
  QelSessionSource entry;
  QelSessionSourceConstruct(&entry, ConferenceFuzzId(in).c_str(), QelFuzzCheckedHeap());
  const std::uint8_t flags = in->Next();
  entry.recording = flags & 1;
  entry.hidden = (flags >> 1) & 1;
  entry.selectable = (flags >> 2) & 1;
  const int count = in->Next() % 6;
  for (int i = 0; i < count; ++i) {
    QelString id;
    QelStringConstructCStr(&id, std::to_string(in->Next() % 16).c_str(), QelFuzzCheckedHeap());
    QelSourceDescription description;
    QelSourceDescriptionConstruct(&description, static_cast<QelSourceType>(in->Next() % 6), &id, QelFuzzCheckedHeap());
    QelVector_QelSourceDescriptionPushBack(&entry.sources, &description);
    QelSourceDescriptionDestruct(&description);
    QelStringDestruct(&id);
  }
  QelVector_QelSessionSourcePushBack(&information, &entry);
  QelSessionSourceDestruct(&entry);
  l->functions->sourcesChanged(l, s, kind == 0 ? &information : nullptr, kind == 1 ? &information : nullptr,
                               kind == 2 ? &information : nullptr);
  QelVector_QelSessionSourceDestruct(&information);
}

void ConferenceFuzzSelection(QelRoomListener* l, QelRoomSignalingInterface* s, QelFuzzBytes* in) {
  QelString ids[10];
  const int count = in->Next() % 10;
  for (int i = 0; i < count; ++i) QelStringConstructCStr(&ids[i], ConferenceFuzzId(in).c_str(), QelFuzzCheckedHeap());
  l->functions->selectedParticipantsChanged(l, s, ids, static_cast<QelUint>(count));
  for (int i = 0; i < count; ++i) QelStringDestruct(&ids[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const QelClientUserCallbacks callbacks = ConferenceFuzzCallbacks();
  QelFuzzBytes in{data, size};
  qel::test::ScriptedConference conference;
  qel::test::ScriptedUser scripted(&conference, "self");
  qel::test::FakeConferenceMedia media;
  QelClientUser user;
  QelClientUserConstruct(&user, nullptr, nullptr, nullptr, QelFuzzCheckedHeap());
  user.callbacks = callbacks;
  QelClientUserBindSignalingInterface(&user, scripted.Interface());
  QelRoom room{};
  if (QelRoomConstructFromId(&room, &user, "fuzz", nullptr, nullptr, media.Media(), QelFuzzCheckedHeap())) {
    QelRoomEnter(&room);
    QelRoomSetMaxVideoSources(&room, 4);
    QelRoomListener* l = &room.object->roomListener;
    QelRoomSignalingInterface* s = room.object->signaling;
    s->functions->enableMedia(s, nullptr, nullptr);
    while (in.size > 0) {
      switch (in.Next() % 6) {
        case 0: ConferenceFuzzParticipants(l, s, "p" + std::to_string(in.Next() % kConferenceFuzzIds), false); break;
        case 1: ConferenceFuzzParticipants(l, s, ConferenceFuzzId(&in), true); break;
        case 2: ConferenceFuzzInformation(l, s, &in, 0); break;
        case 3: ConferenceFuzzInformation(l, s, &in, 1); break;
        case 4: ConferenceFuzzInformation(l, s, &in, 2); break;
        default: ConferenceFuzzSelection(l, s, &in); break;
      }
    }
    QelRoomTerminate(&room);
    QelSharedPtr_QelRoomImplDestruct(&room);
  }
  QelClientUserDestruct(&user);
  return 0;
}
