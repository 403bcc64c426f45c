#include "Support/QelTestAllocators.h"
#include "Utils/QelLocation.h"
#include "Utils/QelMediaFormat.h"
#include "Utils/QelMediaType.h"
#include "Utils/QelSourceType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;

QelUint CodeOf(const char* text) {
  QelMediaFormat format;
  return QelMediaFormatGetCode(QelMediaFormatConstructCStr(&format, text));
}

std::string TextOf(QelUint code) {
  QelMediaFormat format;
  char buffer[5];
  return QelMediaFormatToCStr(QelMediaFormatConstruct(&format, code), buffer);
}

TEST(QelMediaFormat, TextsReadAsNumbersOrCharacters) {
  const struct {
    const char* text;
    QelUint code;
  } cases[] = {{"I420", 0x30323449},
               {"1", 1},
               {"39", 39},
               {" 7", 7},
               {"+5", 5},
               {"0", 0x30},
               {"40", 0x3034},
               {"H264X", 0x34363248},
               {"", 0},
               {"5x", 0x7835},
               {"-1", 0x312D},
               {"\xFF"
                "ab",
                0x6261FF}};
  for (const auto& c : cases) EXPECT_EQ(CodeOf(c.text), c.code) << c.text;
}

TEST(QelMediaFormat, CodesPrintAndParseBack) {
  EXPECT_EQ(TextOf(7), "7");
  EXPECT_EQ(TextOf(0), "0");
  EXPECT_EQ(TextOf(0x30323449), "I420");
  EXPECT_EQ(TextOf(0x3034), "40");
  EXPECT_EQ(TextOf(0x80 << 8 | 'A'), "A\x80");
  for (QelUint code = 1; code <= 39; ++code) EXPECT_EQ(CodeOf(TextOf(code).c_str()), code);
  for (QelUint code : {0x30323449u, 0x32595559u, 0x80FF7F41u, 0x3034u}) EXPECT_EQ(CodeOf(TextOf(code).c_str()), code);
}

TEST(QelMediaFormat, OrderGoesByTheCharactersFromTheFirst) {
  std::vector<QelMediaFormat> formats;
  for (const char* text : {"YUY2", "I420", "NV12", "I42", "7", "RGBA", "I420"}) {
    QelMediaFormat format;
    formats.push_back(*QelMediaFormatConstructCStr(&format, text));
  }
  std::sort(formats.begin(), formats.end(),
            [](const QelMediaFormat& a, const QelMediaFormat& b) { return QelMediaFormatLess(&a, &b); });
  std::vector<std::string> sorted;
  for (const QelMediaFormat& format : formats) sorted.push_back(TextOf(format.code));
  EXPECT_EQ(sorted, (std::vector<std::string>{"7", "I42", "I420", "I420", "NV12", "RGBA", "YUY2"}));
  for (const QelMediaFormat& a : formats) {
    for (const QelMediaFormat& b : formats) {
      EXPECT_EQ(!QelMediaFormatLess(&a, &b) && !QelMediaFormatLess(&b, &a), QelMediaFormatEqual(&a, &b));
    }
  }
}

TEST(QelMediaFormat, ValueOperations) {
  QelMediaFormat a, b, c;
  QelMediaFormatConstruct(&a, 1);
  QelMediaFormatConstructCopy(&b, QelMediaFormatConstruct(&c, 2));
  EXPECT_TRUE(QelMediaFormatSwap(&a, &b));
  EXPECT_EQ(a.code, 2u);
  EXPECT_EQ(QelMediaFormatAssign(&b, &a)->code, 2u);
  QelMediaFormatDestruct(&a);
}

TEST(QelMediaFormat, VectorsCompareCodes) {
  CountingAllocator allocator;
  QelMediaFormat i420, nv12;
  QelMediaFormatConstructCStr(&i420, "I420");
  QelMediaFormatConstructCStr(&nv12, "NV12");
  QelVector_QelMediaFormat x, y;
  ASSERT_NE(QelVector_QelMediaFormatConstructN(&x, 2, &i420, allocator), nullptr);
  ASSERT_NE(QelVector_QelMediaFormatConstructCopy(&y, &x), nullptr);
  EXPECT_TRUE(QelVector_QelMediaFormatEqual(&x, &y));
  ASSERT_TRUE(QelVector_QelMediaFormatResize(&y, 3, &nv12));
  EXPECT_FALSE(QelVector_QelMediaFormatEqual(&x, &y));
  QelVector_QelMediaFormatDestruct(&x);
  QelVector_QelMediaFormatDestruct(&y);
}

TEST(QelSourceType, NamesAndLookups) {
  const struct {
    QelSourceType type;
    const char* name;
    const char* protocol;
    const char* enumName;
  } table[] = {
      {QEL_SOURCETYPE_InteractiveAudio, "interactive audio", "audio", "QEL_SOURCETYPE_InteractiveAudio"},
      {QEL_SOURCETYPE_NoninteractiveAudio, "non-interactive audio", "streaming audio",
       "QEL_SOURCETYPE_NoninteractiveAudio"},
      {QEL_SOURCETYPE_InteractiveVideo, "interactive video", "video", "QEL_SOURCETYPE_InteractiveVideo"},
      {QEL_SOURCETYPE_NoninteractiveVideo, "non-interactive video", "application",
       "QEL_SOURCETYPE_NoninteractiveVideo"},
      {QEL_SOURCETYPE_InteractiveOther, "interactive other", "other", "QEL_SOURCETYPE_InteractiveOther"},
      {QEL_SOURCETYPE_NoninteractiveOther, "non-interactive other", "other2", "QEL_SOURCETYPE_NoninteractiveOther"},
  };
  for (const auto& row : table) {
    EXPECT_STREQ(QelSourceTypeGetName(row.type), row.name);
    EXPECT_STREQ(QelSourceTypeGetProtocolName(row.type), row.protocol);
    EXPECT_STREQ(QelSourceTypeGetEnumName(row.type), row.enumName);
    QelSourceType found = QEL_SOURCETYPE_NoninteractiveOther;
    ASSERT_TRUE(QelSourceTypeFromName(row.name, &found));
    EXPECT_EQ(found, row.type);
    ASSERT_TRUE(QelSourceTypeFromProtocolName(row.protocol, &found));
    EXPECT_EQ(found, row.type);
    ASSERT_TRUE(QelSourceTypeFromEnumName(row.enumName, &found));
    EXPECT_EQ(found, row.type);
  }
  QelSourceType type = QEL_SOURCETYPE_InteractiveOther;
  EXPECT_TRUE(QelSourceTypeFromName("Interactive Audio", &type));
  EXPECT_EQ(type, QEL_SOURCETYPE_InteractiveAudio);
  type = QEL_SOURCETYPE_InteractiveOther;
  EXPECT_FALSE(QelSourceTypeFromName("interactive-audio", &type));
  EXPECT_FALSE(QelSourceTypeFromProtocolName("", &type));
  EXPECT_EQ(type, QEL_SOURCETYPE_InteractiveOther);
}

TEST(QelSourceType, MediaTypes) {
  const struct {
    QelSourceType type;
    bool found;
    QelMediaType media;
  } table[] = {{QEL_SOURCETYPE_InteractiveAudio, true, QEL_MEDIATYPE_Audio},
               {QEL_SOURCETYPE_NoninteractiveAudio, true, QEL_MEDIATYPE_Audio},
               {QEL_SOURCETYPE_InteractiveVideo, true, QEL_MEDIATYPE_Video},
               {QEL_SOURCETYPE_NoninteractiveVideo, true, QEL_MEDIATYPE_Video},
               {QEL_SOURCETYPE_InteractiveOther, false, QEL_MEDIATYPE_Text},
               {QEL_SOURCETYPE_NoninteractiveOther, false, QEL_MEDIATYPE_Text}};
  for (const auto& row : table) {
    QelMediaType media = QEL_MEDIATYPE_Text;
    EXPECT_EQ(QelSourceTypeGetMediaType(row.type, &media), row.found);
    EXPECT_EQ(media, row.media);
  }
}

TEST(QelMediaType, NamesIgnoringCase) {
  QelMediaType type = QEL_MEDIATYPE_Audio;
  EXPECT_TRUE(QelMediaTypeParse("VIDEO", &type));
  EXPECT_EQ(type, QEL_MEDIATYPE_Video);
  EXPECT_TRUE(QelMediaTypeParse("Text", &type));
  EXPECT_EQ(type, QEL_MEDIATYPE_Text);
  EXPECT_FALSE(QelMediaTypeParse("data", &type));
  EXPECT_EQ(type, QEL_MEDIATYPE_Text);
  EXPECT_STREQ(QelMediaTypeGetName(QEL_MEDIATYPE_Message), "message");
  EXPECT_STREQ(QelMediaTypeGetName(QEL_MEDIATYPE_Application), "application");
  EXPECT_EQ(QelMediaTypeGetName(static_cast<QelMediaType>(5)), nullptr);
}

TEST(QelLocation, Fields) {
  QelLocation a, b;
  QelLocationConstructDefault(&a);
  EXPECT_EQ(a.latitude + a.longitude + a.altitude, 0.0);
  QelLocationConstruct(&a, 47.5, 8.25, 410);
  QelLocationConstructCopy(&b, &a);
  EXPECT_EQ(b.longitude, 8.25);
  QelLocationConstruct(&a, 1, 2, 3);
  EXPECT_EQ(QelLocationAssign(&b, &a)->altitude, 3.0);
}

}  // namespace
