#include "Client/Conference/QelClientConferenceView.h"

#include "Support/QelFakeConferenceMedia.h"
#include "Support/QelScriptedConferenceControl.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using qel::test::FakeConferenceMedia;
using qel::test::ScriptedConferenceControl;
using Lines = std::vector<std::string>;

namespace {

std::string ViewPosition(QelInt position) {
  return position == static_cast<QelInt>(kQelClientConferenceMaxOrder) ? "-" : std::to_string(position);
}

// Every report of the view as one line: "+A", "-A", "~A", "+A/7", "-A/7",
// "~A/7", "Sel A:-0 B:-1 /2", "Joined 0", "Left 3", "Ended 4".
class ClientConferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QelClientConferenceCallbacks c{};
    c.joinFinished = [](QelClientConference*, QelInt v, void* o) { Of(o)->Add("Joined " + std::to_string(v)); };
    c.leftConference = [](QelClientConference*, QelInt v, void* o) { Of(o)->Add("Left " + std::to_string(v)); };
    c.conferenceEnded = [](QelClientConference*, QelInt v, void* o) { Of(o)->Add("Ended " + std::to_string(v)); };
    c.participantAdded = [](QelClientConference*, const QelRemoteParticipant* p, void* o) { Of(o)->Add("+" + Id(p)); };
    c.participantRemoved = [](QelClientConference*, const QelRemoteParticipant* p, void* o) {
      Of(o)->Add("-" + Id(p));
    };
    c.participantUpdated = [](QelClientConference*, const QelRemoteParticipant* p, void* o) {
      Of(o)->Add("~" + Id(p));
    };
    c.sourceAdded = [](QelClientConference*, const QelRemoteSource* s, void* o) { Of(o)->Add("+" + Source(s)); };
    c.sourceRemoved = [](QelClientConference*, const QelRemoteSource* s, void* o) { Of(o)->Add("-" + Source(s)); };
    c.sourceUpdated = [](QelClientConference*, const QelRemoteSource* s, void* o) { Of(o)->Add("~" + Source(s)); };
    c.selectionChanged = [](QelClientConference*, const QelRemoteParticipant* p, const QelInt* from, const QelInt* to,
                            QelSizeT changes, QelSizeT count, void* o) {
      std::string line = "Sel";
      for (QelSizeT i = 0; i < changes; ++i)
        line += " " + Id(&p[i]) + ":" + ViewPosition(from[i]) + ViewPosition(to[i]);
      Of(o)->Add(line + " /" + std::to_string(count));
    };
    ASSERT_TRUE(QelClientConferenceConstruct(
        &view_, "conf", &c, this,
        [](const char*, void* context) { return static_cast<ScriptedConferenceControl*>(context)->Take(); }, &control_,
        media_.Media(), nullptr, allocator_));
  }
  void TearDown() override {
    if (!destructed_) QelClientConferenceDestruct(&view_);
    EXPECT_EQ(control_.Holders(), 0);
    EXPECT_TRUE(media_.Registered().empty());
    EXPECT_EQ(allocator_.liveBlocks(), 0u);
  }

  static ClientConferenceTest* Of(void* owner) { return static_cast<ClientConferenceTest*>(owner); }
  static std::string Id(const QelRemoteParticipant* p) { return QelRemoteParticipantGetId(p); }
  static std::string Source(const QelRemoteSource* s) {
    return Id(QelRemoteSourceGetParticipant(s)) + "/" + QelRemoteSourceGetId(s);
  }
  void Add(const std::string& line) {
    lines_.push_back(line);
    if (reaction_) reaction_(line);
  }
  Lines Take() {
    Lines taken;
    taken.swap(lines_);
    return taken;
  }

  QelConferenceSessionListener* Listener() { return control_.Listener(); }
  void Join() {
    ASSERT_TRUE(QelClientConferenceStart(&view_));
    ASSERT_NE(Listener(), nullptr);
    Listener()->functions->joinFinished(Listener(), false);
    ASSERT_EQ(QelClientConferenceGetState(&view_), QEL_CLIENTCONFERENCESTATE_Joined);
    Take();
  }

  // Members by id; "L" is the local participant; each has one source
  // numbered after its position in `ids` when `withSources`.
  void List(const std::vector<std::string>& ids, bool withSources = false) {
    std::vector<QelVector_QelSourceDescription> sources(ids.size());
    std::vector<QelConferenceMember> members;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      QelVector_QelSourceDescriptionConstructDefault(&sources[i], allocator_);
      if (withSources) {
        QelString id;
        QelStringConstructCStr(&id, std::to_string(i + 1).c_str(), allocator_);
        QelSourceDescription description;
        QelSourceDescriptionConstruct(&description, QEL_SOURCETYPE_InteractiveAudio, &id, allocator_);
        QelSourceDescriptionSetPrimarySsrc(&description, static_cast<QelUint>(i + 1));
        QelVector_QelSourceDescriptionPushBack(&sources[i], &description);
        QelSourceDescriptionDestruct(&description);
        QelStringDestruct(&id);
      }
      members.push_back({ids[i].c_str(), ids[i].c_str(), &sources[i], ids[i] == "L", false, false, true});
    }
    Listener()->functions->participants(Listener(), members.data(), members.size());
    for (auto& v : sources) QelVector_QelSourceDescriptionDestruct(&v);
  }
  void Order(const std::vector<std::string>& ids) {
    std::vector<QelString> texts(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) QelStringConstructCStr(&texts[i], ids[i].c_str(), allocator_);
    Listener()->functions->order(Listener(), texts.data(), static_cast<QelUint>(texts.size()));
    for (auto& t : texts) QelStringDestruct(&t);
  }

  qel::test::CountingAllocator allocator_;
  FakeConferenceMedia media_;
  ScriptedConferenceControl control_;
  QelClientConference view_;
  bool destructed_ = false;
  Lines lines_;
  std::function<void(const std::string&)> reaction_;
};

TEST_F(ClientConferenceTest, JoinsReportsParticipantsAndLeavesOnce) {
  EXPECT_FALSE(QelClientConferenceStop(&view_));
  Join();
  EXPECT_FALSE(QelClientConferenceStart(&view_));
  List({"A", "B"}, true);
  EXPECT_EQ(Take(), (Lines{"+A", "+A/1", "+B", "+B/2"}));
  List({"B", "C"});
  EXPECT_EQ(Take(), (Lines{"-B/2", "~B", "+C", "-A/1", "-A"}));
  EXPECT_EQ(media_.Registered(), Lines{});
  ASSERT_TRUE(QelClientConferenceStop(&view_));
  EXPECT_EQ(Take(), (Lines{"-C", "-B"}));
  Listener()->functions->left(Listener(), 3);
  Listener()->functions->left(Listener(), 3);
  EXPECT_EQ(Take(), (Lines{"Left 3"}));
  QelClientConferenceDestruct(&view_);
  destructed_ = true;
  EXPECT_EQ(Take(), Lines{});
  EXPECT_EQ(control_.Calls(), (Lines{"join", "leave", "close"}));
}

// A refused leave never reports its end; the stop says so, so the owner
// does not wait for it.
TEST_F(ClientConferenceTest, ARefusedLeaveEndsAtOnceAndTheStopSaysSo) {
  Join();
  List({"A"}, true);
  Take();
  control_.SetAnswers(true, false);
  EXPECT_FALSE(QelClientConferenceStop(&view_));
  EXPECT_EQ(Take(), (Lines{"-A/1", "-A"}));
  EXPECT_EQ(QelClientConferenceGetState(&view_), QEL_CLIENTCONFERENCESTATE_Ended);
}

TEST_F(ClientConferenceTest, EventsOutsideTheirStateChangeNothing) {
  EXPECT_EQ(Listener(), nullptr);
  ASSERT_TRUE(QelClientConferenceStart(&view_));
  List({"A"});
  Listener()->functions->ended(Listener(), 4);
  EXPECT_EQ(Take(), Lines{});
  Listener()->functions->joinFinished(Listener(), true);
  EXPECT_EQ(Take(), (Lines{"Joined 1"}));
  EXPECT_EQ(QelClientConferenceGetState(&view_), QEL_CLIENTCONFERENCESTATE_Ended);
}

struct SelectionCase {
  const char* name;
  QelInt mode;
  QelUint maxSelected;
  std::vector<std::string> order;
  Lines expected;
};

class ClientConferenceSelectionTest : public ClientConferenceTest,
                                      public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(ClientConferenceSelectionTest, SelectsFromTheOrder) {
  const SelectionCase& c = GetParam();
  Join();
  std::vector<std::string> everyone = c.order;
  List(everyone);
  Take();
  QelClientConferenceSetSelectionMode(&view_, c.mode);
  QelClientConferenceSetMaxSelected(&view_, c.maxSelected);
  Take();
  Order(c.order);
  EXPECT_EQ(Take(), c.expected);
}

std::vector<std::string> ClientConferenceIds(int count) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.push_back("P" + std::to_string(i));
  return ids;
}

Lines ClientConferenceFirst24() {
  std::string line = "Sel";
  for (int i = 0; i < 24; ++i) line += " P" + std::to_string(i) + ":-" + std::to_string(i);
  return {line + " /24"};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClientConferenceSelectionTest,
    ::testing::Values(SelectionCase{"LocalSkipped", 2, 3, {"L", "A", "B", "C", "D"}, {"Sel A:-0 B:-1 C:-2 /3"}},
                      SelectionCase{"LocalAlone", 2, 3, {"L"}, {"Sel L:-0 /1"}},
                      SelectionCase{"LocalAllowed", 0, 2, {"L", "A", "B"}, {"Sel L:-0 A:-1 /2"}},
                      SelectionCase{"LocalNever", 1, 3, {"L"}, {}},
                      SelectionCase{"First24Of30", 2, 30, ClientConferenceIds(30), ClientConferenceFirst24()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientConferenceTest, RemovingASelectedParticipantMovesTheOthersUp) {
  Join();
  List({"A", "B", "C", "D"});
  QelClientConferenceSetMaxSelected(&view_, 3);
  Order({"A", "B", "C", "D"});
  Take();
  QelString b;
  QelStringConstructCStr(&b, "B", allocator_);
  Listener()->functions->changes(Listener(), nullptr, 0, nullptr, 0, &b, 1);
  QelStringDestruct(&b);
  EXPECT_EQ(Take(), (Lines{"Sel C:21 D:-2 B:1- /3", "-B"}));
  QelClientConferenceSetMaxSelected(&view_, 3);
  EXPECT_EQ(Take(), Lines{}) << "the same count records nothing";
}

TEST_F(ClientConferenceTest, AnUpdateBuiltDuringADeliveryFollowsIt) {
  Join();
  QelClientConferenceSetMaxSelected(&view_, 1);
  reaction_ = [this](const std::string& line) {
    if (line == "+A") Order({"A"});
  };
  List({"A", "B"});
  Order({"A", "B"});
  EXPECT_EQ(Take(), (Lines{"+A", "+B", "Sel A:-0 /1"}));
}

TEST_F(ClientConferenceTest, RequestsGoToTheSessionOnlyWhileThereIsOne) {
  EXPECT_FALSE(QelClientConferenceRequestWithResult(&view_, 1));
  Join();
  EXPECT_TRUE(QelClientConferenceRequestWithResult(&view_, 7));
  QelClientConferenceRequest(&view_, 8);
  QelClientConferenceSetSelectionMode(&view_, 0);
  EXPECT_EQ(control_.Calls(), (Lines{"join", "requestWithResult 7", "request 8", "setSelectionMode 0"}));
}

}  // namespace
