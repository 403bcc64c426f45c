// What the source description binding does beyond the conformance test: a
// source read without "dyn" is dynamic while one built here says nothing,
// SSRCs and references stay text, remote-control data is the signalling
// payload's, what a peer adds is kept, and a source cut short by a full output
// is reported.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelJingleSource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ExpectCutShortWritesFail;
using qel::test::Written;

TEST(QelJingleSource, ReadSourcesAreWrittenBack) {
  CountingAllocator allocator;
  struct Case {
    const char* what;
    const char* read;
    const char* written;
  };
  const Case cases[] = {
      {"dyn defaults to true",
       "<source xmlns='urn:xmpp:jingle:apps:rtp:src-desc:1' name='n' cname='c' content='video'/>",
       "<source xmlns=\"urn:xmpp:jingle:apps:rtp:src-desc:1\" name=\"n\" cname=\"c\" content=\"video\" dyn=\"true\">"
       "</source>"},
      {"everything in order, other attributes skipped and other children kept",
       "<source xmlns='urn:xmpp:jingle:apps:rtp:src-desc:1' name='n' cname='c' content='video' signal='s' dyn='false' "
       "other='x'><ssrc id='0012'><k xmlns='urn:example'/></ssrc><ssrc-group semantic='FID'><sref>0012</sref>"
       "<sref>34</sref></ssrc-group><parameter name='msid' value='a b'/><later xmlns='urn:example'/></source>",
       "<source xmlns=\"urn:xmpp:jingle:apps:rtp:src-desc:1\" name=\"n\" cname=\"c\" content=\"video\" signal=\"s\" "
       "dyn=\"false\"><ssrc id=\"0012\"><k xmlns=\"urn:example\"></k></ssrc><ssrc-group semantic=\"FID\">"
       "<sref>0012</sref><sref>34</sref></ssrc-group><parameter name=\"msid\" value=\"a b\"></parameter>"
       "<later xmlns=\"urn:example\"></later></source>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QelJingleSource* source = QelJingleSourceCreateFromXmlCStr(c.read, 0, allocator);
    ASSERT_NE(source, nullptr);
    const auto write = [&](QelString* o) { return QelJingleSourceSerializeElement(source, 0, o); };
    EXPECT_EQ(Written(write, allocator), c.written);
    // Cut short anywhere, the source's writer says so.
    ExpectCutShortWritesFail(write, std::string(c.written).size(), 11);
    QelJingleSourceDelete(source);
  }
}

TEST(QelJingleSource, ABuiltSourceSaysNothingOfDyn) {
  CountingAllocator allocator;
  QelJingleSource source;
  ASSERT_NE(QelJingleSourceConstructCStr(&source, "n", "c", "audio", allocator), nullptr);
  EXPECT_EQ(QelJingleSourceAttrsGetDyn(QelJingleSourceGetAttrs(&source)), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelJingleSourceSerializeElement(&source, 0, o); }, allocator),
            "<source xmlns=\"urn:xmpp:jingle:apps:rtp:src-desc:1\" name=\"n\" cname=\"c\" content=\"audio\"></source>");
  QelJingleSourceDestruct(&source);
}

}  // namespace
