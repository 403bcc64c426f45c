// The examples of the Jingle protocols read and written back, compared by
// xmllint's canonical form: session-initiate and reasons of the jingle
// element, the candidates of a transport-info's transport, RTCP feedback
// and header extensions in a description, the DTLS fingerprint in a
// transport, a content-remove's bare content. Named differences: the
// values read by default are written back (channels "1", senders "both",
// disposition "session"), so they are taken out of both sides. (The source
// description's example spells its source as this system's schema does not,
// and is left out.)
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Support/QelXmllintCanonical.h"
#include "Xmpp/Bindings/QelJingle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

const std::filesystem::path kJingleXmllintWork = QEL_JINGLE_WORK_DIR;

// Read defaults written back, as sed expressions.
constexpr char kJingleXmllintDefaults[] =
    "sed -e 's/ channels=\"1\"//g' -e 's/ senders=\"both\"//g' -e 's/ disposition=\"session\"//g'";

// The text written back from an example, or "(unread)".
using JingleXmllintRoundTrip = std::function<std::string(const std::string&, QelAllocator*)>;

template <class T>
JingleXmllintRoundTrip JingleXmllintThrough(T* (*read)(const char*, QelAllocator*),
                                            QelBool (*write)(const T*, QelUint, QelString*), void (*drop)(T*)) {
  return [=](const std::string& text, QelAllocator* allocator) -> std::string {
    T* value = read(text.c_str(), allocator);
    if (value == nullptr) return "(unread)";
    const std::string written = Written([&](QelString* o) { return write(value, 0, o); }, allocator);
    drop(value);
    return written;
  };
}

TEST(QelJingleXmllint, TheProtocolExamplesRoundTripCanonically) {
  QEL_REQUIRE_PEER("/usr/bin/xmllint");
  std::filesystem::create_directories(kJingleXmllintWork);
  const JingleXmllintRoundTrip jingle =
      JingleXmllintThrough(QelJingleCreateFromXml, QelJingleSerializeElement, QelJingleDelete);
  const JingleXmllintRoundTrip description = JingleXmllintThrough(
      QelJingleRtpDescriptionParseString, QelJingleRtpDescriptionSerializeElement, QelJingleRtpDescriptionDelete);
  const JingleXmllintRoundTrip transport = JingleXmllintThrough(
      QelJingleTransportCreateFromXml, QelJingleTransportSerializeElement, QelJingleTransportDelete);
  const struct {
    const char* name;
    const JingleXmllintRoundTrip& roundTrip;
  } examples[] = {
      {"xep0166-session-terminate", jingle}, {"xep0166-alternative-session", jingle},
      {"xep0166-content-remove", jingle},    {"xep0167-session-initiate", jingle},
      {"xep0176-transport-info", jingle},    {"xep0293-rtcp-fb", description},
      {"xep0294-rtp-hdrext", description},   {"xep0320-fingerprint", transport},
  };
  CountingAllocator allocator;
  for (const auto& example : examples) {
    SCOPED_TRACE(example.name);
    const std::string name = example.name;
    const std::string original =
        qel::test::XmllintReadFile(std::filesystem::path(QEL_JINGLE_EXAMPLES_DIR) / (name + ".xml"));
    const std::string written = example.roundTrip(original, allocator);
    ASSERT_NE(written, "(unread)");
    const std::string expected =
        qel::test::XmllintCanonical(original, kJingleXmllintWork, name + "-original", kJingleXmllintDefaults);
    EXPECT_EQ(expected.rfind('<', 0), 0u) << expected;
    EXPECT_EQ(qel::test::XmllintCanonical(written, kJingleXmllintWork, name + "-written", kJingleXmllintDefaults),
              expected);
  }
}

}  // namespace
