#include "Support/QelTestAllocators.h"
#include "Xmpp/QelXmppUri.h"

#include <gtest/gtest.h>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;

struct XmppUriCase {
  const char* text;
  const char* user;
  const char* host;
  QelInt port;
  const char* resource;
};

TEST(QelXmppUri, ReadsUserHostPortAndResource) {
  const XmppUriCase cases[] = {
      {"xmpp:al@cd:5223/a/b", "al", "cd", 5223, "a/b"},
      {"xmpp:cd", "", "cd", 5222, ""},
      {"xmpp:cd:", "", "cd", 0, ""},
      {"xmpp:cd:99999", "", "cd", 0, ""},
      {"xmpp:u@h/r;x=1?q=2#f", "u", "h", 5222, "r;x=1?q=2#f"},
  };
  for (const XmppUriCase& c : cases) {
    CountingAllocator allocator;
    QelXmppUri uri;
    ASSERT_NE(QelXmppUriConstructFromText(&uri, c.text, allocator), nullptr) << c.text;
    EXPECT_STREQ(QelStringCStr(&uri.user), c.user) << c.text;
    EXPECT_STREQ(QelStringCStr(&uri.host), c.host) << c.text;
    EXPECT_EQ(uri.port, c.port) << c.text;
    EXPECT_STREQ(QelStringCStr(&uri.resource), c.resource) << c.text;
    QelXmppUri copy;
    ASSERT_NE(QelXmppUriConstructCopy(&copy, &uri), nullptr);
    QelXmppUriDestruct(&uri);
    EXPECT_STREQ(QelStringCStr(&copy.host), c.host);
    QelXmppUriDestruct(&copy);
  }
}

TEST(QelXmppUri, RefusesOtherSchemesAndEmptyPaths) {
  for (const char* text : {"sip:al@cd", "http://cd/x", "xmpp:"}) {
    CountingAllocator allocator;
    QelXmppUri uri;
    EXPECT_EQ(QelXmppUriConstructFromText(&uri, text, allocator), nullptr) << text;
  }
}

TEST(QelXmppUri, ConstructsItsText) {
  const struct {
    const char* user;
    const char* host;
    QelInt port;
    const char* text;
  } cases[] = {{nullptr, "dummy", 0, "xmpp:dummy"}, {"al", "cd", 5223, "xmpp:al@cd:5223"}, {"", "cd", 0, "xmpp:cd"}};
  for (const auto& c : cases) {
    CountingAllocator allocator;
    QelXmppUri uri;
    ASSERT_NE(QelXmppUriConstruct(&uri, c.user, c.host, c.port, allocator), nullptr);
    QelString text;
    QelStringConstructDefault(&text, allocator);
    ASSERT_TRUE(QelXmppUriFormat(&uri, &text));
    EXPECT_STREQ(QelStringCStr(&text), c.text);
    EXPECT_EQ(uri.port, c.port);
    QelStringDestruct(&text);
    QelXmppUriDestruct(&uri);
  }
}

TEST(QelXmppUri, EveryRefusedAllocationIsUndone) {
  ForEachRefusal([](QelAllocator* allocator) {
    QelXmppUri uri;
    if (QelXmppUriConstructFromText(&uri, "xmpp:al@cd:5223/a/b", allocator) == nullptr) return false;
    QelXmppUriDestruct(&uri);
    return true;
  });
}

}  // namespace
