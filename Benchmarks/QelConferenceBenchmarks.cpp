// The room's own work on conference information, with no outside peer to
// compare: applying a conference information update for a room of 100
// participants with 3 sources each, and recomputing the selection of 100
// candidates. Each must stay under 5 ms, 2% of the resource manager's 250 ms
// tick.
#include <benchmark/benchmark.h>

#include "Client/Conference/QelRoom.h"
#include "QelBenchmarkHeap.h"
#include "Session/QelSessionParticipant.h"
#include "Support/QelFakeConferenceMedia.h"
#include "Support/QelScriptedSignaling.h"

#include <string>
#include <vector>

namespace {

constexpr int kConferenceParticipants = 100;
constexpr int kConferenceSources = 3;

// A room entered through the scripted double with media enabled and 100
// participants, on the fake media session.
class ConferenceBenchmarkRoom {
 public:
  ConferenceBenchmarkRoom() : scripted_(&conference_, "self") {
    QelClientUserConstruct(&user_, nullptr, nullptr, nullptr, QelBenchmarkHeap());
    QelClientUserBindSignalingInterface(&user_, scripted_.Interface());
    QelRoomConstructFromId(&room_, &user_, "bench", nullptr, nullptr, media_.Media(), QelBenchmarkHeap());
    QelRoomEnter(&room_);
    QelRoomSignalingInterface* s = room_.object->signaling;
    s->functions->enableMedia(s, nullptr, nullptr);
    QelVector_QelSessionParticipant added;
    QelVector_QelSessionParticipantConstructDefault(&added, QelBenchmarkHeap());
    for (int i = 0; i < kConferenceParticipants; ++i) {
      QelSessionParticipant record;
      QelSessionParticipantConstruct(&record, Id(i).c_str(), QelBenchmarkHeap());
      QelVector_QelSessionParticipantPushBack(&added, &record);
      QelSessionParticipantDestruct(&record);
    }
    Listener()->functions->participantsChanged(Listener(), s, &added, nullptr, nullptr);
    QelVector_QelSessionParticipantDestruct(&added);
  }
  ~ConferenceBenchmarkRoom() {
    QelRoomTerminate(&room_);
    QelSharedPtr_QelRoomImplDestruct(&room_);
    QelClientUserDestruct(&user_);
  }

  static std::string Id(int i) { return "participant-" + std::to_string(i); }
  QelRoomListener* Listener() { return &room_.object->roomListener; }
  QelRoomSignalingInterface* Signaling() { return room_.object->signaling; }
  const QelRoom* Room() { return &room_; }

  // Conference information of every participant, its sources numbered from
  // `first`.
  static void Information(QelVector_QelSessionSource* information, QelUint first) {
    QelVector_QelSessionSourceConstructDefault(information, QelBenchmarkHeap());
    for (int i = 0; i < kConferenceParticipants; ++i) {
      QelSessionSource entry;
      QelSessionSourceConstruct(&entry, Id(i).c_str(), QelBenchmarkHeap());
      entry.selectable = true;
      for (int k = 0; k < kConferenceSources; ++k) {
        const QelUint ssrc = first + static_cast<QelUint>(i * kConferenceSources + k);
        QelString id;
        QelStringConstructCStr(&id, std::to_string(ssrc).c_str(), QelBenchmarkHeap());
        QelSourceDescription description;
        QelSourceDescriptionConstruct(&description,
                                      k == 0 ? QEL_SOURCETYPE_InteractiveAudio : QEL_SOURCETYPE_InteractiveVideo, &id,
                                      QelBenchmarkHeap());
        QelSourceDescriptionSetPrimarySsrc(&description, ssrc);
        QelVector_QelSourceDescriptionPushBack(&entry.sources, &description);
        QelSourceDescriptionDestruct(&description);
        QelStringDestruct(&id);
      }
      QelVector_QelSessionSourcePushBack(information, &entry);
      QelSessionSourceDestruct(&entry);
    }
  }

 private:
  qel::test::ScriptedConference conference_;
  qel::test::ScriptedUser scripted_;
  qel::test::FakeConferenceMedia media_;
  QelClientUser user_;
  QelRoom room_{};
};

// Every other update replaces all 300 sources (300 removals, 300 new sources
// registered and announced); the ones between update the same sources.
void BM_ConferenceInformationUpdate(benchmark::State& state) {
  ConferenceBenchmarkRoom room;
  QelVector_QelSessionSource first, second;
  ConferenceBenchmarkRoom::Information(&first, 1);
  ConferenceBenchmarkRoom::Information(&second, state.range(0) ? 1 : 1001);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    room.Listener()->functions->sourcesChanged(room.Listener(), room.Signaling(), flip ? &first : &second, nullptr,
                                               nullptr);
  }
  QelVector_QelSessionSourceDestruct(&second);
  QelVector_QelSessionSourceDestruct(&first);
}
BENCHMARK(BM_ConferenceInformationUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Two selections of all 100 participants in different orders, 9 shown.
void BM_SelectionRecompute(benchmark::State& state) {
  ConferenceBenchmarkRoom room;
  QelRoomSetMaxVideoSources(room.Room(), 9);
  std::vector<QelString> forward(kConferenceParticipants), backward(kConferenceParticipants);
  for (int i = 0; i < kConferenceParticipants; ++i) {
    QelStringConstructCStr(&forward[i], ConferenceBenchmarkRoom::Id(i).c_str(), QelBenchmarkHeap());
    QelStringConstructCStr(&backward[i], ConferenceBenchmarkRoom::Id(kConferenceParticipants - 1 - i).c_str(),
                           QelBenchmarkHeap());
  }
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    room.Listener()->functions->selectedParticipantsChanged(
        room.Listener(), room.Signaling(), flip ? forward.data() : backward.data(), kConferenceParticipants);
  }
  for (QelString& s : forward) QelStringDestruct(&s);
  for (QelString& s : backward) QelStringDestruct(&s);
}
BENCHMARK(BM_SelectionRecompute)->Unit(benchmark::kMicrosecond);

}  // namespace
