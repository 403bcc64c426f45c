#include "Support/QelTestAllocators.h"
#include "Utils/QelUri.h"
#include "Utils/QelUriCoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

std::string Str(const QelString* s) { return std::string(QelStringCStr(s), s->length); }

std::string Pairs(const QelVector_QelPair_QelString__QelString* list) {
  std::string text;
  for (const auto* pair = list->begin; pair != list->end; ++pair) {
    text += (pair == list->begin ? "" : ",") + Str(&pair->first) + "=" + Str(&pair->second);
  }
  return text;
}

// scheme|user|host|port|parameters|segments (name(parameters) ...)|query|fragment
std::string Describe(const QelUri* uri) {
  std::string segments;
  for (const QelUriPathSegment* s = uri->pathSegments.begin; s != uri->pathSegments.end; ++s) {
    segments += (s == uri->pathSegments.begin ? "" : " ") + Str(&s->name);
    if (s->parameters.begin != s->parameters.end) segments += "(" + Pairs(&s->parameters) + ")";
  }
  return Str(&uri->scheme) + "|" + Str(&uri->user) + "|" + Str(&uri->host) + "|" + std::to_string(uri->port) + "|" +
         Pairs(&uri->parameters) + "|" + segments + "|" + Pairs(&uri->queryParameters) + "|" + Str(&uri->fragment);
}

// A URI parsed from a text and destroyed at the end of its scope.
struct Uri {
  QelUri u{};
  Uri(QelAllocator* allocator, const char* text) { EXPECT_NE(QelUriConstructCStr(&u, text, allocator), nullptr); }
  ~Uri() { QelUriDestruct(&u); }
  QelUri* get() { return &u; }
};

struct Text {
  QelString s{};
  explicit Text(QelAllocator* allocator, const char* text = "") { QelStringConstructCStr(&s, text, allocator); }
  ~Text() { QelStringDestruct(&s); }
  QelString* get() { return &s; }
  std::string str() const { return Str(&s); }
};

TEST(QelUri, ParsingSplitsAndDecodesEveryPart) {
  CountingAllocator allocator;
  const struct {
    const char* text;
    const char* parts;
    const char* stored;
  } cases[] = {
      {"http://localhost/ZoketConnectorConnect?c=1&host=a%2Eb&displayName=A+B",
       "http||localhost|0||ZoketConnectorConnect|c=1,host=a.b,displayName=A B|",
       "http://localhost/ZoketConnectorConnect?c=1&host=a.b&displayName=A B"},
      {"scheme://name@server:5060;transport=tcp/a;x=1/b?q#frag",
       "scheme|name|server|5060|transport=tcp|a(x=1) b|q=|frag",
       "scheme://name@server:5060;transport=tcp/a;x=1/b?q#frag"},
      {"sip://alice:secret@example.org", "sip|alice|example.org|0||||", "sip://alice@example.org"},
      {"http://user@", "http||user|0||||", "http://user"},
      {"http://[::1]:80/", "http||::1|80||||", "http://[::1]:80"},
      {"http://[fe80::1%25eth0]/x", "http||fe80::1%eth0|0||x||", "http://[fe80::1%eth0]/x"},
      {"http://[::1/x", "http||::1|0||x||", "http://[::1]/x"},
      {"http://[::1]junk/x", "http||::1|0||x||", "http://[::1]/x"},
      {"http://h/a//b/?x=1&&y=2;z", "http||h|0||a b|x=1,y=2,z=|", "http://h/a/b?x=1&y=2&z"},
      {"http://h/;;/b&c=1", "http||h|0||b(c=1)||", "http://h/b;c=1"},
      {"mailto:someone", "mailto|||0||someone||", "mailto:someone"},
      {"no-colon-at-all", "no-colon-at-all|||0||||", "no-colon-at-all:"},
      {"", "|||0||||", ""},
      {"x://h/%zz%4z%41%", "x||h|0||%zz%4zA%||", "x://h/%zz%4zA%"},
      {"x://h?a=%&b=%4", "x||h|0|||a=%,b=%4|", "x://h?a=%&b=%4"},
      {"x://h:abc", "x||h|0||||", "x://h"},
      {"x://h: +42/p", "x||h|42||p||", "x://h:42/p"},
      {"x://h:99999999999", "x||h|4294967295||||", "x://h:4294967295"},
      {"x://h?=", "x||h|0|||=|", "x://h?"},
      {"x://h#a#b", "x||h|0||||a#b", "x://h#a#b"},
      {"x:///path", "x|||0||path||", "x:path"},
  };
  for (const auto& c : cases) {
    Uri uri(allocator, c.text);
    EXPECT_EQ(Describe(uri.get()), c.parts) << c.text;
    EXPECT_STREQ(QelUriGetCStr(uri.get()), c.stored) << c.text;
  }
}

TEST(QelUri, ConstructionFromPartsSplitsAndDecodesThem) {
  CountingAllocator allocator;
  QelUri uri;
  ASSERT_NE(
      QelUriConstruct(&uri, "sip", "b%20ob", "Host", 5060, "transport=tcp", "/a;x=1//b/", "q=1&r", "f%23", allocator),
      nullptr);
  EXPECT_EQ(Describe(&uri), "sip|b ob|Host|5060|transport=tcp|a(x=1) b|q=1,r=|f#");
  EXPECT_STREQ(QelUriGetCStr(&uri), "sip://b ob@Host:5060;transport=tcp/a;x=1/b?q=1&r#f#");
  QelUriDestruct(&uri);
  ASSERT_NE(QelUriConstruct(&uri, nullptr, nullptr, "h", 0, nullptr, nullptr, nullptr, nullptr, allocator), nullptr);
  EXPECT_STREQ(QelUriGetCStr(&uri), "//h");
  QelUriDestruct(&uri);
}

TEST(QelUri, LookupsFindTheFirstExactName) {
  CountingAllocator allocator;
  Uri uri(allocator, "sip://h;t=1;T=2;t=3/a;x=1;x=2/b?n=1&N=2&n=3&empty");
  EXPECT_STREQ(QelUriGetParameterCStr(uri.get(), "t"), "1");
  EXPECT_STREQ(Str(QelUriFindParameter(uri.get(), "T")).c_str(), "2");
  EXPECT_EQ(QelUriGetParameterCStr(uri.get(), "missing"), nullptr);
  EXPECT_EQ(QelUriGetPathSegmentCount(uri.get()), 2u);
  EXPECT_STREQ(QelUriGetPathSegmentCStr(uri.get(), 1), "b");
  EXPECT_EQ(QelUriGetPathSegmentCStr(uri.get(), 2), nullptr);
  EXPECT_EQ(QelUriGetPathSegment(uri.get(), 2), nullptr);
  EXPECT_STREQ(QelUriGetPathSegmentParameterCStr(uri.get(), 0, "x"), "1");
  EXPECT_EQ(QelUriGetPathSegmentParameterCStr(uri.get(), 1, "x"), nullptr);
  EXPECT_EQ(QelUriFindPathSegmentParameter(uri.get(), 5, "x"), nullptr);
  EXPECT_EQ(QelUriGetQueryParameterCount(uri.get()), 4u);
  EXPECT_STREQ(QelUriGetQueryParameterNameCStr(uri.get(), 1), "N");
  EXPECT_EQ(Str(&QelUriGetQueryParameter(uri.get(), 2)->second), "3");
  EXPECT_STREQ(QelUriGetQueryParameterCStr(uri.get(), "n"), "1");
  EXPECT_STREQ(QelUriGetQueryParameterCStr(uri.get(), "empty"), "");
  EXPECT_EQ(QelUriFindQueryParameter(uri.get(), "none"), nullptr);
}

TEST(QelUri, FormattingRawAndEncoded) {
  CountingAllocator allocator;
  Uri uri(allocator, "http://u%40x@h:8080;p=a%20b/a%20b%2Fc;k=v%3F/d?q=%C3%A9&r=1~#f%20g");
  Text out(allocator, "old");
  ASSERT_TRUE(QelUriFormat_(uri.get(), out.get(), true));
  EXPECT_EQ(out.str(), "http://u%40x@h:8080;p=a%20b/a%20b%2Fc;k=v%3F/d?q=%C3%A9&r=1~#f%20g");
  ASSERT_TRUE(QelUriFormat_(uri.get(), out.get(), false));
  EXPECT_EQ(out.str(), "http://u@x@h:8080;p=a b/a b/c;k=v?/d?q=\xC3\xA9&r=1~#f g");
  EXPECT_EQ(out.str(), Str(QelUriGetString(uri.get())));

  Text target(allocator, "GET ");
  ASSERT_TRUE(QelUriAppendPathQueryFragment(uri.get(), 0, target.get(), true));
  EXPECT_EQ(target.str(), "GET /a%20b%2Fc;k=v%3F/d?q=%C3%A9&r=1~#f%20g");
  Text rest(allocator);
  ASSERT_TRUE(QelUriAppendPathQueryFragment(uri.get(), 1, rest.get(), false));
  EXPECT_EQ(rest.str(), "/d?q=\xC3\xA9&r=1~#f g");
  Text path(allocator, ">");
  EXPECT_EQ(QelUriAppendPath(uri.get(), path.get(), true), 2u);
  EXPECT_EQ(path.str(), ">a%20b%2Fc/d");
}

TEST(QelUri, Ipv6HostsAreWrittenInBrackets) {
  CountingAllocator allocator;
  Uri uri(allocator, "http://user@[2001:db8::7%25lo]:443/x");
  EXPECT_EQ(Str(&uri.get()->host), "2001:db8::7%lo");
  Text out(allocator);
  ASSERT_TRUE(QelUriFormat_(uri.get(), out.get(), true));
  EXPECT_EQ(out.str(), "http://user@[2001:db8::7%25lo]:443/x");
  EXPECT_EQ(Str(QelUriGetHostPort(uri.get())), "[2001:db8::7%lo]:443");
  ASSERT_NE(QelUriGetAuthority(uri.get(), out.get()), nullptr);
  EXPECT_EQ(out.str(), "user@[2001:db8::7%lo]:443");
  char buffer[64];
  EXPECT_EQ(QelUriPrintAuthority(uri.get(), buffer, sizeof buffer), 25u);
  EXPECT_STREQ(buffer, "user@[2001:db8::7%lo]:443");
  Uri again(allocator, QelUriGetCStr(uri.get()));
  EXPECT_TRUE(QelUriEqual(uri.get(), again.get()));
}

TEST(QelUri, AuthorityAndPrinting) {
  CountingAllocator allocator;
  Uri plain(allocator, "http://example.org/a");
  EXPECT_EQ(Str(QelUriGetHostPort(plain.get())), "example.org:0");
  EXPECT_EQ(plain.get()->hostPortValid, 1u);
  Text out(allocator, "replaced");
  ASSERT_NE(QelUriGetAuthority(plain.get(), out.get()), nullptr);
  EXPECT_EQ(out.str(), "example.org");

  Uri full(allocator, "sip://bob@host:5060/x");
  char small[8];
  EXPECT_EQ(QelUriPrintAuthority(full.get(), small, sizeof small), 13u);
  EXPECT_STREQ(small, "bob@hos");
  EXPECT_EQ(QelUriPrintAuthority(full.get(), nullptr, 0), 13u);
  EXPECT_EQ(QelUriPrint(full.get(), small, sizeof small), 21u);
  EXPECT_STREQ(small, "sip://b");

  ASSERT_NE(QelUriToString(full.get(), out.get(), true), nullptr);
  EXPECT_EQ(out.str(), "sip://bob@host:5060/x");
  ASSERT_NE(QelUriToString(full.get(), out.get(), false), nullptr);
  EXPECT_EQ(out.str(), "sip://bob@host:5060/x");
  ASSERT_TRUE(QelUriFormat(full.get(), out.get(), true));
  EXPECT_EQ(out.str(), "sip://bob@host:5060/xsip://bob@host:5060/x");
  ASSERT_TRUE(QelUriFormat(full.get(), out.get(), false));
  EXPECT_EQ(out.str(), "sip://bob@host:5060/x");
}

TEST(QelUri, AddingDecodesAndRebuildsTheText) {
  CountingAllocator allocator;
  QelUri uri;
  ASSERT_NE(QelUriConstructDefault(&uri, allocator), nullptr);
  EXPECT_STREQ(QelUriGetCStr(&uri), "");
  ASSERT_NE(QelUriConstructCStr(&uri, "http://localhost", allocator), nullptr);
  EXPECT_EQ(QelUriAppendPathSegment(&uri, "Get%20It;v=2"), 1u);
  EXPECT_EQ(QelUriAppendPathSegment(&uri, ";&"), 0u);  // names no segment
  EXPECT_TRUE(QelUriAddPathSegmentParameter(&uri, 0, "w", "a+b"));
  EXPECT_FALSE(QelUriAddPathSegmentParameter(&uri, 1, "w", "x"));
  EXPECT_TRUE(QelUriAddQueryParameter(&uri, "na%6De", "A+B"));
  EXPECT_TRUE(QelUriAddParameter(&uri, "transport", "tcp"));
  EXPECT_EQ(Describe(&uri), "http||localhost|0|transport=tcp|Get It(v=2,w=a b)|name=A B|");
  EXPECT_STREQ(QelUriGetCStr(&uri), "http://localhost;transport=tcp/Get It;v=2;w=a b?name=A B");
  QelUriDestruct(&uri);
}

TEST(QelUri, EqualityIgnoresTheCaseOfSchemeAndHostOnly) {
  CountingAllocator allocator;
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"HTTP://Example.ORG/a", "http://example.org/a", true},
      {"http://Bob@h/a", "http://bob@h/a", false},
      {"http://h/a#Top", "http://h/a#top", false},
      {"http://h/A", "http://h/a", false},
      {"http://h:1/a", "http://h:2/a", false},
      {"http://h/a?x=1", "http://h/a?x=1&x=1", false},
      {"http://h;t=1", "http://h;t=2", false},
      {"http://h/a;x=1", "http://h/a;x=1", true},
      {"http://h/a%20", "http://h/a+", true},
  };
  for (const auto& c : cases) {
    Uri a(allocator, c.a), b(allocator, c.b);
    EXPECT_EQ(QelUriEqual(a.get(), b.get()), c.equal) << c.a << " " << c.b;
    if (c.equal) {
      EXPECT_EQ(QelUriHash(a.get()), QelUriHash(b.get())) << c.a;
    }
  }
}

// Sorted containers need a strict weak order whose equivalence is equality.
TEST(QelUri, LessIsAStrictWeakOrderAgreeingWithEquality) {
  CountingAllocator allocator;
  const char* texts[] = {"http://A/x",     "http://a/x",   "http://B/x",       "HTTP://b/x",   "http://a/x?q=1",
                         "http://a/x;p=1", "http://a:1/x", "http://u@a/x",     "http://a/x#f", "ftp://a/x",
                         "http://a/y",     "http://a",     "http://a/x?q=1&r", "http://a;t/x"};
  std::vector<Uri*> uris;
  for (const char* text : texts) uris.push_back(new Uri(allocator, text));
  for (Uri* a : uris) {
    EXPECT_FALSE(QelUriLess(a->get(), a->get()));
    for (Uri* b : uris) {
      const bool less = QelUriLess(a->get(), b->get());
      const bool greater = QelUriLess(b->get(), a->get());
      EXPECT_FALSE(less && greater);
      EXPECT_EQ(!less && !greater, static_cast<bool>(QelUriEqual(a->get(), b->get())))
          << QelUriGetCStr(a->get()) << " " << QelUriGetCStr(b->get());
      for (Uri* c : uris) {
        if (less && QelUriLess(b->get(), c->get())) {
          EXPECT_TRUE(QelUriLess(a->get(), c->get()));
        }
      }
    }
  }
  for (Uri* uri : uris) delete uri;
}

TEST(QelUri, CopiesCarryTheHostPortTextOnlyOnceBuilt) {
  CountingAllocator allocator;
  Uri source(allocator, "sip://h:7/a?x=1");
  QelUri copy;
  ASSERT_NE(QelUriConstructCopy(&copy, source.get()), nullptr);
  EXPECT_EQ(copy.hostPortValid, 0u);
  EXPECT_TRUE(QelUriEqual(&copy, source.get()));
  QelUriGetHostPort(source.get());
  ASSERT_NE(QelUriAssign(&copy, source.get()), nullptr);
  EXPECT_EQ(copy.hostPortValid, 1u);
  EXPECT_EQ(Str(&copy.hostPort), "h:7");
  EXPECT_STREQ(QelUriGetCStr(&copy), "sip://h:7/a?x=1");
  EXPECT_EQ(QelUriAssign(&copy, &copy), &copy);
  QelUriDestruct(&copy);
}

TEST(QelUri, VectorsOfUrisCompareElementWise) {
  CountingAllocator allocator;
  Uri a(allocator, "http://a"), b(allocator, "http://b");
  QelVector_QelUri x, y;
  QelVector_QelUriConstructDefault(&x, allocator);
  QelVector_QelUriConstructDefault(&y, allocator);
  ASSERT_TRUE(QelVector_QelUriPushBack(&x, a.get()));
  ASSERT_TRUE(QelVector_QelUriPushBack(&y, a.get()));
  EXPECT_TRUE(QelVector_QelUriEqual(&x, &y));
  ASSERT_TRUE(QelVector_QelUriPushBack(&y, b.get()));
  EXPECT_TRUE(QelVector_QelUriLess(&x, &y));  // a proper prefix is less
  EXPECT_FALSE(QelVector_QelUriLess(&y, &x));
  QelVector_QelUriDestruct(&x);
  QelVector_QelUriDestruct(&y);
}

TEST(QelUriPathSegment, TextSplitsIntoNameAndParameters) {
  CountingAllocator allocator;
  QelUriPathSegment segment, other;
  ASSERT_NE(QelUriPathSegmentConstructCStr(&segment, "&a%20b;x=1&&y;x=2", allocator), nullptr);
  EXPECT_EQ(Str(&segment.name), "a b");
  EXPECT_STREQ(QelUriPathSegmentGetParameterCStr(&segment, "x"), "1");
  EXPECT_STREQ(QelUriPathSegmentGetParameterCStr(&segment, "y"), "");
  EXPECT_EQ(QelUriPathSegmentFindParameter(&segment, "z"), nullptr);
  EXPECT_EQ(QelUriPathSegmentConstructCStr(&other, ";&;", allocator), nullptr);

  ASSERT_NE(QelUriPathSegmentConstructCopy(&other, &segment), nullptr);
  EXPECT_TRUE(QelUriPathSegmentEqual(&other, &segment));
  ASSERT_TRUE(QelUriPathSegmentAddParameter(&other, "z", "%41"));
  EXPECT_STREQ(QelUriPathSegmentGetParameterCStr(&other, "z"), "A");
  EXPECT_FALSE(QelUriPathSegmentEqual(&other, &segment));
  EXPECT_TRUE(QelUriPathSegmentLess(&segment, &other));
  ASSERT_NE(QelUriPathSegmentAssign(&other, &segment), nullptr);
  EXPECT_TRUE(QelUriPathSegmentEqual(&other, &segment));
  QelUriPathSegmentDestruct(&other);
  QelUriPathSegmentDestruct(&segment);
}

TEST(QelUriCoding, MalformedEscapesStayAsTheyAre) {
  CountingAllocator allocator;
  const struct {
    const char* text;
    const char* decoded;
  } cases[] = {{"%41%62", "Ab"}, {"%zz", "%zz"}, {"%4z", "%4z"},  {"%", "%"}, {"a%4", "a%4"},
               {"%%41", "%A"},   {"+%2B", " +"}, {"%e9", "\xE9"}, {"", ""}};
  for (const auto& c : cases) {
    Text out(allocator);
    ASSERT_TRUE(QelUriAppendDecoded_(out.get(), c.text));
    EXPECT_EQ(out.str(), c.decoded) << c.text;
  }
  QelString s;
  ASSERT_NE(QelUriStringConstructDecoded_(&s, "%00x", allocator), nullptr);
  EXPECT_EQ(Str(&s), std::string("\0x", 2));  // a well-formed escape of 0 is content
  Text encoded(allocator);
  ASSERT_TRUE(QelUriAppendEncoded_(encoded.get(), &s));
  EXPECT_EQ(encoded.str(), "%00x");
  QelStringDestruct(&s);
  QelPair_QelString__QelString pair;
  ASSERT_NE(QelUriPairConstructDecoded_(&pair, "a+b", "%7E", allocator), nullptr);
  EXPECT_EQ(Str(&pair.first), "a b");
  EXPECT_EQ(Str(&pair.second), "~");
  QelPair_QelString__QelStringDestruct(&pair);
}

TEST(QelUriCoding, EncodingKeepsOnlyTheUnreservedCharacters) {
  CountingAllocator allocator;
  Text source(allocator, "AZaz09-._~ !*'()/:?#[]@%+\x7F\x80\xFF");
  Text out(allocator);
  ASSERT_TRUE(QelUriAppendEncoded_(out.get(), source.get()));
  EXPECT_EQ(out.str(), "AZaz09-._~%20%21%2A%27%28%29%2F%3A%3F%23%5B%5D%40%25%2B%7F%80%FF");
}

TEST(QelUri, ConstructorsThatRunOutOfMemoryLeaveNothing) {
  const char* text = "sip://bob:pw@[::1]:5060;transport=tcp/a%20b;x=1/c?q=1&r=%41#frag";
  const std::size_t runs = ForEachRefusal([&](RefusingAllocator& allocator) {
    QelUri uri;
    if (QelUriConstructCStr(&uri, text, allocator) == nullptr) return;
    EXPECT_EQ(Describe(&uri), "sip|bob|::1|5060|transport=tcp|a b(x=1) c|q=1,r=A|frag");
    QelUri copy;
    if (QelUriConstructCopy(&copy, &uri) != nullptr) {
      EXPECT_TRUE(QelUriEqual(&copy, &uri));
      QelUriDestruct(&copy);
    }
    QelUriDestruct(&uri);
  });
  EXPECT_GT(runs, 10u);
}

// Runs the operation once for each allocation it makes, refusing that one;
// whenever the operation fails, the URI must be as it was.
template <class Operation>
void ExpectFailuresLeaveTheUri(Operation operation) {
  for (std::size_t refuse = 1;; ++refuse) {
    RefusingAllocator allocator;
    QelUri uri, other;
    ASSERT_NE(QelUriConstructCStr(&uri, "http://h/a?x=1", allocator), nullptr);
    ASSERT_NE(QelUriConstructCStr(&other, "ftp://o/p/q;r=s#t", allocator), nullptr);
    const std::string before = Describe(&uri);
    const std::string text = QelUriGetCStr(&uri);
    allocator.RefuseRequest(refuse);
    const bool done = operation(&uri, &other);
    const bool refused = allocator.refused() != 0;
    if (!done) {
      EXPECT_TRUE(refused);
      EXPECT_EQ(Describe(&uri), before);
      EXPECT_EQ(QelUriGetCStr(&uri), text);
      EXPECT_EQ(uri.hostPortValid, 0u);
    }
    QelUriDestruct(&other);
    QelUriDestruct(&uri);
    if (!refused) return;
  }
}

TEST(QelUri, OperationsThatRunOutOfMemoryLeaveTheUriAsItWas) {
  ExpectFailuresLeaveTheUri([](QelUri* uri, QelUri*) { return QelUriAddQueryParameter(uri, "name", "value"); });
  ExpectFailuresLeaveTheUri([](QelUri* uri, QelUri*) { return QelUriAddParameter(uri, "p", "v"); });
  ExpectFailuresLeaveTheUri([](QelUri* uri, QelUri*) { return QelUriAppendPathSegment(uri, "seg;k=v") != 0; });
  ExpectFailuresLeaveTheUri([](QelUri* uri, QelUri*) { return QelUriAddPathSegmentParameter(uri, 0, "k", "v"); });
  ExpectFailuresLeaveTheUri([](QelUri* uri, QelUri* other) { return QelUriAssign(uri, other) != nullptr; });
  ExpectFailuresLeaveTheUri([](QelUri* uri, QelUri*) { return QelUriGetHostPort(uri) != nullptr; });
}

}  // namespace
