// What the result set management binding does beyond the conformance test:
// the requests and pages of XEP-0059 read and written back whatever the
// order of their children, the order the writer keeps, and a reader that
// fails the set when any record cannot be made.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppResultSetManagement.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;
using qel::test::Written;

std::string ResultSetNumber(const int* value) { return value != nullptr ? std::to_string(*value) : "-"; }
std::string ResultSetText(const QelString* text) {
  return text != nullptr ? std::string(QelStringCStr(text), text->length) : "-";
}

// after/before/count/first@index/index/last/max, "-" for what is absent.
std::string ResultSetSummary(const QelXmppResultSetManagementSet* set) {
  const QelXmppResultSetManagementFirst* first = QelXmppResultSetManagementSetGetFirst(set);
  return ResultSetText(QelXmppResultSetManagementSetGetAfter(set)) + "/" +
         ResultSetText(QelXmppResultSetManagementSetGetBefore(set)) + "/" +
         ResultSetNumber(QelXmppResultSetManagementSetGetCount(set)) + "/" +
         (first != nullptr ? ResultSetText(QelXmppResultSetManagementFirstGetText(first)) + "@" +
                                 ResultSetNumber(QelXmppResultSetManagementFirstGetIndex(first))
                           : "-") +
         "/" + ResultSetNumber(QelXmppResultSetManagementSetGetIndex(set)) + "/" +
         ResultSetText(QelXmppResultSetManagementSetGetLast(set)) + "/" +
         ResultSetNumber(QelXmppResultSetManagementSetGetMax(set));
}

TEST(QelXmppResultSetManagement, RequestsAndPagesAreReadAndWrittenBack) {
  const struct {
    const char* xml;
    const char* summary;
    const char* written;
  } cases[] = {
      {"<set xmlns='http://jabber.org/protocol/rsm'><max>10</max></set>", "-/-/-/-/-/-/10",
       "<set xmlns=\"http://jabber.org/protocol/rsm\"><max>10</max></set>"},
      // A page as the protocol's examples write it: first before count.
      {"<set xmlns='http://jabber.org/protocol/rsm'><first index='0'>stpeter@jabber.org</first>"
       "<last>peterpan@neverland.lit</last><count>800</count></set>",
       "-/-/800/stpeter@jabber.org@0/-/peterpan@neverland.lit/-",
       "<set xmlns=\"http://jabber.org/protocol/rsm\"><count>800</count><first index=\"0\">stpeter@jabber.org</first>"
       "<last>peterpan@neverland.lit</last></set>"},
      // Jumping to a page: index is written before max.
      {"<set xmlns='http://jabber.org/protocol/rsm'><max>10</max><index>371</index></set>", "-/-/-/-/371/-/10",
       "<set xmlns=\"http://jabber.org/protocol/rsm\"><index>371</index><max>10</max></set>"},
      {"<set xmlns='http://jabber.org/protocol/rsm'><max>10</max><after>peterpan@neverland.lit</after>"
       "<before/></set>",
       "peterpan@neverland.lit//-/-/-/-/10",
       "<set xmlns=\"http://jabber.org/protocol/rsm\"><after>peterpan@neverland.lit</after><before></before>"
       "<max>10</max></set>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    CountingAllocator allocator;
    QelXmppResultSetManagementSet* set = QelXmppResultSetManagementSetParseString(c.xml, allocator);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(ResultSetSummary(set), c.summary);
    EXPECT_EQ(Written([&](QelString* o) { return QelXmppResultSetManagementSetSerializeRoot(set, 0, o); }, allocator),
              c.written);
    QelXmppResultSetManagementSetDelete(set);
  }
}

// A record the reader cannot make fails the set, leaking nothing: what is
// read is never a set with a child left out.
TEST(QelXmppResultSetManagement, ARefusedRecordFailsTheSet) {
  std::size_t failed = 0;
  const std::size_t refusals = ForEachRefusal([&](RefusingAllocator& allocator) {
    QelXmppResultSetManagementSet* set = QelXmppResultSetManagementSetParseString(
        "<set xmlns='http://jabber.org/protocol/rsm'><first index='3'>a</first><last>b</last><count>9</count></set>",
        allocator);
    if (set == nullptr) {
      ++failed;
      return;
    }
    const QelXmppResultSetManagementFirst* first = QelXmppResultSetManagementSetGetFirst(set);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ResultSetNumber(QelXmppResultSetManagementFirstGetIndex(first)), "3");
    EXPECT_EQ(ResultSetText(QelXmppResultSetManagementFirstGetText(first)), "a");
    EXPECT_EQ(ResultSetText(QelXmppResultSetManagementSetGetLast(set)), "b");
    EXPECT_EQ(ResultSetNumber(QelXmppResultSetManagementSetGetCount(set)), "9");
    QelXmppResultSetManagementSetDelete(set);
  });
  EXPECT_GT(failed, 5u);
  EXPECT_GE(refusals, failed);
}

}  // namespace
