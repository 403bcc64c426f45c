// What the component message binding does beyond the conformance test: the
// three messages written back with their kept children after the texts,
// and messages missing a text refused.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppComponentMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ExpectCutShortWritesFail;
using qel::test::Written;

template <class T>
std::string ComponentMessageRoundTrip(const std::string& text, T* (*parse)(const char*, QelAllocator*),
                                      bool (*write)(const T*, QelUint, QelString*), void (*remove)(T*),
                                      QelAllocator* allocator) {
  T* value = parse(text.c_str(), allocator);
  if (value == nullptr) return "(refused)";
  const std::string written = Written([&](QelString* o) { return write(value, 0, o); }, allocator);
  ExpectCutShortWritesFail([&](QelString* o) { return write(value, 0, o); }, written.size(), 4);
  remove(value);
  return written;
}

TEST(QelXmppComponentMessage, MessagesAreWrittenBackWithTheirKeptChildrenLast) {
  struct Case {
    const char* name;
    const char* read;
    const char* written;
  };
  const Case cases[] = {
      {"request", "<topic>recording</topic><message>{\"start\":true}</message>",
       "<topic>recording</topic><message>{&quot;start&quot;:true}</message>"},
      {"notify", "<topic>t</topic><message>a&amp;b&lt;c</message><kept xmlns='urn:x' a='1'>k</kept><more/>",
       "<topic>t</topic><message>a&amp;b&lt;c</message><kept a=\"1\" xmlns=\"urn:x\">k</kept><more></more>"},
      {"reply", "<topic></topic><message/>", "<topic></topic><message></message>"},
      {"reply", "<topic>only</topic>", nullptr},
      {"request", "<message>m</message><topic>t</topic>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    CountingAllocator allocator;
    const std::string name = c.name;
    const std::string text =
        "<" + name + " xmlns='http://www.zoket.com/ns/QelXmppComponentMessage.xsd'>" + c.read + "</" + name + ">";
    std::string written;
    if (name == "request") {
      written = ComponentMessageRoundTrip(text, QelXmppComponentMessageRequestCreateFromXml,
                                          QelXmppComponentMessageRequestSerialize, QelXmppComponentMessageRequestDelete,
                                          allocator);
    } else if (name == "notify") {
      written = ComponentMessageRoundTrip(text, QelXmppComponentMessageNotifyCreateFromXml,
                                          QelXmppComponentMessageNotifySerialize, QelXmppComponentMessageNotifyDelete,
                                          allocator);
    } else {
      written = ComponentMessageRoundTrip(text, QelXmppComponentMessageReplyCreateFromXml,
                                          QelXmppComponentMessageReplySerialize, QelXmppComponentMessageReplyDelete,
                                          allocator);
    }
    EXPECT_EQ(written, c.written == nullptr
                           ? std::string("(refused)")
                           : "<" + name + " xmlns=\"http://www.zoket.com/ns/QelXmppComponentMessage.xsd\">" +
                                 c.written + "</" + name + ">");
  }
}

}  // namespace
