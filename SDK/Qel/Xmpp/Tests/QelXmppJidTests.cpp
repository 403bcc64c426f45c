#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"
#include "Xmpp/QelXmppJid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;

class QelXmppJid : public qel::test::OsRuntimeTest {
 protected:
  void SetUp() override {
    OsRuntimeTest::SetUp();
    ASSERT_TRUE(QelXmppJidInitialize());
  }
  void TearDown() override {
    QelXmppJidUninitialize();
    OsRuntimeTest::TearDown();
  }

  // A string that gives itself back at the end of the test.
  struct Text {
    explicit Text(QelAllocator* allocator, const std::string& text = "") {
      QelStringConstructCStrLen(&value, text.data(), text.size(), allocator);
    }
    ~Text() { QelStringDestruct(&value); }
    std::string str() const { return std::string(QelStringCStr(&value), QelStringLength(&value)); }
    QelString value;
  };

  CountingAllocator allocator_;
};

struct JidPrepareCase {
  const char* address;
  bool ok;
  const char* prepared;  // the address itself when refused
};

TEST_F(QelXmppJid, PreparesNodeDomainAndResource) {
  const JidPrepareCase cases[] = {
      {"Ab@Cd/Ef", true, "ab@cd/Ef"},
      {"Cd", true, "cd"},
      {"a@b/  x  ", true, "a@b/x"},
      {"a@b/   ", false, "a@b/   "},
      {"a@b/", true, "a@b"},
      {"", true, ""},
      {"\xEF\xBC\xAA\xC3\x9Cliet@Example.COM/Balcony", true, "j\xC3\xBCliet@example.com/Balcony"},
      {"Stra\xC3\x9F"
       "e@x",
       true, "strasse@x"},
      {"a@b/\xE2\x80\x83r\xE2\x80\x83", true, "a@b/r"},
      {"bad\xC3@x", false, "bad\xC3@x"},
      // The resource starts at the first slash, so an at sign after it stays there.
      {"cd/x@y", true, "cd/x@y"},
      {"Ab@Cd/x@Y", true, "ab@cd/x@Y"},
      {"@@/Ef", false, "@@/Ef"},
      {"a@b@c", false, "a@b@c"},
      {"\xEF\xBC\xA0", false, "\xEF\xBC\xA0"},
      {"a\xEF\xBC\x8F"
       "b@c",
       false,
       "a\xEF\xBC\x8F"
       "b@c"},
  };
  for (const JidPrepareCase& c : cases) {
    Text address(allocator_, c.address);
    EXPECT_EQ(QelXmppJidPrepare(&address.value), c.ok) << c.address;
    EXPECT_EQ(address.str(), c.prepared) << c.address;
  }
}

struct JidSplitCase {
  const char* address;
  const char* bare;
  const char* node;
  const char* domain;
  const char* resource;
};

TEST_F(QelXmppJid, SplitsAtTheFirstSlashThenTheFirstAt) {
  const JidSplitCase cases[] = {
      {"Al@Example.org/Phone", "al@example.org", "al", "example.org", "Phone"},
      {"example.org", "example.org", "", "example.org", ""},
      {"cd/x@y", "cd", "", "cd", "x@y"},
      {"", "", "", "", ""},
      {"@Cd/r", "cd", "", "cd", "r"},
      {"\xC3\x84l@\xC3\x9C.de/r", "\xC3\xA4l@\xC3\xBC.de", "\xC3\xA4l", "\xC3\xBC.de", "r"},
  };
  for (const JidSplitCase& c : cases) {
    Text address(allocator_, c.address), bare(allocator_), node(allocator_), domain(allocator_), resource(allocator_);
    ASSERT_TRUE(QelXmppJidSplit(&address.value, &bare.value, &node.value, &domain.value, &resource.value)) << c.address;
    EXPECT_EQ(bare.str(), c.bare) << c.address;
    EXPECT_EQ(node.str(), c.node) << c.address;
    EXPECT_EQ(domain.str(), c.domain) << c.address;
    EXPECT_EQ(resource.str(), c.resource) << c.address;
    Text bareOnly(allocator_);
    ASSERT_TRUE(QelXmppJidSplit(&address.value, &bareOnly.value, nullptr, nullptr, nullptr));
    EXPECT_EQ(bareOnly.str(), c.bare) << c.address;
  }
  Text blankResource(allocator_, "a@b/  "), resource(allocator_, "kept");
  EXPECT_FALSE(QelXmppJidSplit(&blankResource.value, nullptr, nullptr, nullptr, &resource.value));
  EXPECT_EQ(resource.str(), "kept");
}

TEST_F(QelXmppJid, MakesBareAndConstructsPrepared) {
  Text address(allocator_, "Ab@Cd/r");
  ASSERT_TRUE(QelXmppJidMakeBare(&address.value));
  EXPECT_EQ(address.str(), "ab@cd");
  Text wide(allocator_, "\xC3\x84@B/r");
  ASSERT_TRUE(QelXmppJidMakeBare(&wide.value));
  EXPECT_EQ(wide.str(), "\xC3\xA4@b");

  Text source(allocator_, "X@Y/Z");
  QelString prepared;
  ASSERT_NE(QelXmppJidConstructPrepared(&prepared, &source.value), nullptr);
  EXPECT_STREQ(QelStringCStr(&prepared), "x@y/Z");
  QelStringDestruct(&prepared);
  Text broken(allocator_, "x@y/ ");
  EXPECT_EQ(QelXmppJidConstructPrepared(&prepared, &broken.value), nullptr);
}

TEST_F(QelXmppJid, PreparesOnePartInPlace) {
  Text text(allocator_,
            "xx\xEF\xBC\xA1"
            "Byy");
  ASSERT_TRUE(QelXmppJidPrepareNode(&text.value, &text.value, 2, 4));
  EXPECT_EQ(text.str(), "ab");
  Text domain(allocator_, "@EXAMPLE.org");
  Text out(allocator_);
  ASSERT_TRUE(QelXmppJidPrepareDomain(&out.value, &domain.value, 1, 100));
  EXPECT_EQ(out.str(), "example.org");
  EXPECT_FALSE(QelXmppJidPrepareResource(&out.value, &domain.value, 13, 1));
}

TEST_F(QelXmppJid, ChecksNodeAndResource) {
  const std::pair<const char*, bool> cases[] = {
      {"juliet@example.com/balcony", true},
      {"example.com", true},
      {"jul\"iet@example.com", false},
      {"a:b@example.com", false},
      {"a@example.com/ ", false},
      {"a@example.com/x y", true},
      {"a\xE2\x80\x8B"
       "b@x",
       false},
  };
  for (const auto& [address, valid] : cases) {
    Text text(allocator_, address);
    EXPECT_EQ(QelXmppJidIsValid(&text.value), valid) << address;
  }
}

}  // namespace
