// What the room media binding does beyond the conformance test: start,
// stop, state and conference written back with their kept children after
// the known ones, and unknown media states and property types given a
// defined value.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppMucMedia.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ExpectCutShortWritesFail;
using qel::test::Written;

// Reads `text` as one of the media elements and gives what its writer
// writes back.
using MucMediaRoundTrip = std::function<std::string(const std::string& text, QelAllocator* allocator)>;

template <class T>
MucMediaRoundTrip MucMediaWriter(T* (*parse)(const char*, QelAllocator*), bool (*write)(const T*, QelUint, QelString*),
                                 void (*remove)(T*)) {
  return [=](const std::string& text, QelAllocator* allocator) {
    T* value = parse(text.c_str(), allocator);
    if (value == nullptr) return std::string("(refused)");
    const std::string written = Written([&](QelString* o) { return write(value, 0, o); }, allocator);
    ExpectCutShortWritesFail([&](QelString* o) { return write(value, 0, o); }, written.size(), 5);
    remove(value);
    return written;
  };
}

std::string MucMediaElement(const std::string& name, const std::string& attributes, const std::string& children) {
  return "<" + name + " xmlns=\"http://www.zoket.com/ns/QelXmppMucMedia.xsd\"" + attributes + ">" + children + "</" +
         name + ">";
}

TEST(QelXmppMucMedia, ElementsAreWrittenBackWithTheirKeptChildrenLast) {
  const MucMediaRoundTrip start =
      MucMediaWriter(QelXmppMucMediaStartParseCStr, QelXmppMucMediaStartSerializeElement, QelXmppMucMediaStartDelete);
  const MucMediaRoundTrip stop =
      MucMediaWriter(QelXmppMucMediaStopParseCStr, QelXmppMucMediaStopSerializeElement, QelXmppMucMediaStopDelete);
  const MucMediaRoundTrip state =
      MucMediaWriter(QelXmppMucMediaStateParseCStr, QelXmppMucMediaStateSerializeElement, QelXmppMucMediaStateDelete);
  const MucMediaRoundTrip conf = MucMediaWriter(
      QelXmppMucMediaConferenceParseCStr, QelXmppMucMediaConferenceSerializeElement, QelXmppMucMediaConferenceDelete);
  struct Case {
    const MucMediaRoundTrip* writer;
    std::string name, readAttributes, readChildren, attributes, children;
  };
  const Case cases[] = {
      {&start, "start", "", "<ip>192.0.2.1</ip><ip>2001:db8::1</ip><loc lat='52.52' lon='-13.4'/>", "",
       "<ip>192.0.2.1</ip><ip>2001:db8::1</ip><loc lat=\"52.520000\" lon=\"-13.400000\"></loc>"},
      {&start, "start", " a='1'", "<ip>192.0.2.1</ip><kept xmlns='urn:example'>k</kept>", "",
       "<ip>192.0.2.1</ip><kept xmlns=\"urn:example\">k</kept>"},
      {&stop, "stop", "", "<why xmlns='urn:example'/>", "", "<why xmlns=\"urn:example\"></why>"},
      {&state, "state", " media='enabled'", "", " media=\"enabled\"", ""},
      {&state, "state", " media='conference_failed'", "<e xmlns='urn:x'/>", " media=\"conference_failed\"",
       "<e xmlns=\"urn:x\"></e>"},
      {&state, "state", " media='broken'", "", " media=\"enabled\"", ""},
      {&conf, "conf", " reflector='reflector1.example.com' id='1234'",
       "<prop name='bitrate' value='512' type='uint'/><prop name='hd' value='true' type='bool'><x "
       "xmlns='urn:y'/></prop>"
       "<prop name='n' value='v' type='quaternion'/>",
       " reflector=\"reflector1.example.com\" id=\"1234\"",
       "<prop name=\"bitrate\" value=\"512\" type=\"uint\"></prop><prop name=\"hd\" value=\"true\" type=\"bool\">"
       "<x xmlns=\"urn:y\"></x></prop><prop name=\"n\" value=\"v\" type=\"string\"></prop>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + c.readAttributes + c.readChildren);
    CountingAllocator allocator;
    const std::string text = "<" + c.name + " xmlns='http://www.zoket.com/ns/QelXmppMucMedia.xsd'" + c.readAttributes +
                             ">" + c.readChildren + "</" + c.name + ">";
    EXPECT_EQ((*c.writer)(text, allocator), MucMediaElement(c.name, c.attributes, c.children));
  }
}

// A state and a property made without their enumerations are written with
// the tables' first values, never with an empty attribute.
TEST(QelXmppMucMedia, DefaultEnumerationsAreTheFirstValues) {
  CountingAllocator allocator;
  QelXmppMucMediaState state;
  ASSERT_NE(QelXmppMucMediaStateConstruct(&state, allocator), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppMucMediaStateSerializeElement(&state, 0, o); }, allocator),
            MucMediaElement("state", " media=\"enabled\"", ""));
  QelXmppMucMediaStateDestruct(&state);
  QelXmppMucMediaProperty property;
  ASSERT_NE(QelXmppMucMediaPropertyConstruct(&property, allocator), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppMucMediaPropertySerialize(&property, "prop", "", "", "", 0, o); },
                    allocator),
            "<prop name=\"\" value=\"\" type=\"string\"></prop>");
  QelXmppMucMediaPropertyDestruct(&property);
}

TEST(QelXmppMucMedia, AStateWithAnUndeclaredAttributeIsRefused) {
  CountingAllocator allocator;
  EXPECT_EQ(QelXmppMucMediaStateParseCStr(
                "<state xmlns='http://www.zoket.com/ns/QelXmppMucMedia.xsd' media='enabled' other='1'/>", allocator),
            nullptr);
}

}  // namespace
