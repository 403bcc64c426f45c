// The peer's lines take the ids of the local lines they answer: a
// technology that numbers lines its own way (a Jingle peer by content
// position, video first) still reaches the session's lines by id.
#include "Client/Conference/Private/QelCallInternal.h"
#include "Os/Tests/QelOsTestRuntime.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using CallLinesList = std::vector<std::pair<QelInt, QelMediaType>>;

void CallLinesBuild(QelVector_QelMediaDescription* lines, const CallLinesList& list) {
  QelVector_QelMediaDescriptionConstructDefault(lines, QelAllocatorGetDefault());
  for (const auto& [id, type] : list) {
    QelMediaDescription line;
    QelMediaDescriptionConstruct(&line, id, type, QEL_MEDIAPROFILE_Avpf, QelAllocatorGetDefault());
    QelVector_QelMediaDescriptionPushBack(lines, &line);
    QelMediaDescriptionDestruct(&line);
  }
}

constexpr QelMediaType kCallLinesAudio = QEL_MEDIATYPE_Audio;
constexpr QelMediaType kCallLinesVideo = QEL_MEDIATYPE_Video;

class CallLinesTest : public qel::test::OsRuntimeTest {};

TEST_F(CallLinesTest, ThePeersLinesTakeTheIdsOfTheLocalLinesTheyAnswer) {
  struct Case {
    const char* what;
    CallLinesList local;
    CallLinesList remote;
    std::vector<QelInt> ids;
  };
  const Case cases[] = {
      {"ids agree", {{1, kCallLinesAudio}, {2, kCallLinesVideo}}, {{1, kCallLinesAudio}, {2, kCallLinesVideo}}, {1, 2}},
      {"by content position, video first",
       {{1, kCallLinesAudio}, {2, kCallLinesVideo}},
       {{0, kCallLinesVideo}, {1, kCallLinesAudio}},
       {2, 1}},
      {"the same id on lines of other types",
       {{1, kCallLinesAudio}, {2, kCallLinesVideo}},
       {{1, kCallLinesVideo}, {2, kCallLinesAudio}},
       {2, 1}},
      {"two lines of a type in order",
       {{1, kCallLinesAudio}, {2, kCallLinesAudio}},
       {{0, kCallLinesAudio}, {5, kCallLinesAudio}},
       {1, 2}},
      {"no partner, an id of its own", {{1, kCallLinesAudio}}, {{1, kCallLinesAudio}, {7, kCallLinesVideo}}, {1, 7}},
      {"no partner, a local line's id", {{1, kCallLinesAudio}}, {{1, kCallLinesVideo}}, {-1}},
      {"more peer lines of a type than local ones",
       {{1, kCallLinesAudio}},
       {{0, kCallLinesAudio}, {1, kCallLinesAudio}},
       {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QelVector_QelMediaDescription local, remote;
    CallLinesBuild(&local, c.local);
    CallLinesBuild(&remote, c.remote);
    QelCallImplMatchRemoteLines(&local, &remote);
    std::vector<QelInt> ids;
    for (const QelMediaDescription* line = remote.begin; line != remote.end; ++line) ids.push_back(line->id);
    EXPECT_EQ(ids, c.ids);
    QelVector_QelMediaDescriptionDestruct(&remote);
    QelVector_QelMediaDescriptionDestruct(&local);
  }
}

}  // namespace
