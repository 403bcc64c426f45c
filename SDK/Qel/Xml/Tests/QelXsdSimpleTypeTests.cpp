#include "Support/QelTestAllocators.h"
#include "Xml/QelXsdSimpleTypes.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

// A text as the reader hands it over.
struct Text {
  QelString s;
  Text(QelAllocator* allocator, const std::string& text) {
    EXPECT_NE(QelStringConstructCStrLen(&s, text.data(), text.size(), allocator), nullptr);
  }
  ~Text() { QelStringDestruct(&s); }
};

bool Validates(const QelXsdTypeRef& ref, const std::string& text) {
  CountingAllocator allocator;
  Text t(allocator, text);
  const QelXsdType* type = ref.simpleType;
  return type->facet->validate(type->validationContext, &t.s);
}

// Converts into a value made by the type's create and returns its bytes.
template <class T>
T Converted(const QelXsdTypeRef& ref, const std::string& text) {
  CountingAllocator allocator;
  Text t(allocator, text);
  const QelXsdType* type = ref.simpleType;
  void* value = type->create(allocator);
  EXPECT_NE(value, nullptr);
  type->facet->convert(value, &t.s);
  T result;
  std::memcpy(&result, value, sizeof result);
  type->destroy(value, allocator);
  return result;
}

TEST(QelXsdSimpleTypes, IntegersAreDecimalWithTheirTypesRanges) {
  struct Case {
    const QelXsdTypeRef* type;
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {&QelXsdTypeRef_QelInt, "12", true},
      {&QelXsdTypeRef_QelInt, " -12", true},
      {&QelXsdTypeRef_QelInt, "12 ", false},
      {&QelXsdTypeRef_QelInt, "", false},
      {&QelXsdTypeRef_QelInt, "-", false},
      {&QelXsdTypeRef_QelInt, "0x1F", false},
      {&QelXsdTypeRef_QelInt, "99999999999", true},  // accepted at the type's limit
      {&QelXsdTypeRef_QelUint, "-1", true},
      {&QelXsdTypeRef_QelUint, "0x1F", false},
      {&QelXsdTypeRef_QelUint, "010", true},
      {&QelXsdTypeRef_QelUint, "08", true},
      {&QelXsdTypeRef_QelInt16, "-32768", true},
      {&QelXsdTypeRef_QelInt16, "32768", false},
      {&QelXsdTypeRef_QelUint16, "65535", true},
      {&QelXsdTypeRef_QelUint16, "-1", false},
      {&QelXsdTypeRef_QelInt8, "-128", true},
      {&QelXsdTypeRef_QelInt8, "128", false},
      {&QelXsdTypeRef_QelUint8, "255", true},
      {&QelXsdTypeRef_QelUint8, "300", false},
      {&QelXsdTypeRef_QelInt64, "-9223372036854775808", true},
      {&QelXsdTypeRef_QelInt64, "1.0", false},
      {&QelXsdTypeRef_QelUint64, "18446744073709551615", true},
      {&QelXsdTypeRef_PositiveInteger, "0", false},
      {&QelXsdTypeRef_PositiveInteger, "-5", false},
      {&QelXsdTypeRef_PositiveInteger, "+5", true},
      {&QelXsdTypeRef_NonNegativeInteger, "-5", false},
      {&QelXsdTypeRef_NonNegativeInteger, "-0", true},
      {&QelXsdTypeRef_NonNegativeInteger, "0", true},
      {&QelXsdTypeRef_NegativeInteger, "0", false},
      {&QelXsdTypeRef_NegativeInteger, "-1", true},
      {&QelXsdTypeRef_NonPositiveInteger, "0", true},
      {&QelXsdTypeRef_NonPositiveInteger, "1", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Validates(*c.type, c.text), c.valid) << c.type->simpleType->facet->xsdName << " " << c.text;
}

TEST(QelXsdSimpleTypes, IntegerConversionsKeepThe32BitResultsAndReadLeadingZerosAsDecimal) {
  EXPECT_EQ(Converted<QelUint>(QelXsdTypeRef_QelUint, "0x1F"), 31u);
  EXPECT_EQ(Converted<QelUint>(QelXsdTypeRef_QelUint, "010"), 10u);
  EXPECT_EQ(Converted<QelUint>(QelXsdTypeRef_QelUint, "08"), 8u);
  EXPECT_EQ(Converted<QelUint>(QelXsdTypeRef_QelUint, "-1"), 4294967295u);
  EXPECT_EQ(Converted<QelUint>(QelXsdTypeRef_QelUint, "4294967296"), 4294967295u);  // saturates as 32 bits
  EXPECT_EQ(Converted<QelUint>(QelXsdTypeRef_QelUint, "0x"), 0u);
  EXPECT_EQ(Converted<QelInt>(QelXsdTypeRef_QelInt, "-5"), -5);
  EXPECT_EQ(Converted<QelUint8>(QelXsdTypeRef_QelUint8, "300"), 44);
  EXPECT_EQ(Converted<QelInt16>(QelXsdTypeRef_QelInt16, "0xFFFF"), -1);
  EXPECT_EQ(Converted<QelInt64>(QelXsdTypeRef_QelInt64, "-9223372036854775809"), INT64_MIN);
  EXPECT_EQ(Converted<QelUint64>(QelXsdTypeRef_QelUint64, "18446744073709551616"), UINT64_MAX);
  EXPECT_EQ(Converted<QelUint64>(QelXsdTypeRef_PositiveInteger, "-5"), static_cast<QelUint64>(-5));
  EXPECT_EQ(Converted<QelInt>(QelXsdTypeRef_QelInt, "x"), 0);  // left untouched
}

TEST(QelXsdSimpleTypes, FloatsAndBooleansIgnoreTheLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where installed, "," is its decimal point
  EXPECT_TRUE(Validates(QelXsdTypeRef_QelFloat64, "0.5"));
  EXPECT_EQ(Converted<QelFloat64>(QelXsdTypeRef_QelFloat64, "0.5"), 0.5);
  EXPECT_FLOAT_EQ(Converted<QelFloat32>(QelXsdTypeRef_QelFloat32, "1.25e2"), 125.0f);
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_FALSE(Validates(QelXsdTypeRef_QelFloat64, "0.5 "));
  EXPECT_FALSE(Validates(QelXsdTypeRef_QelFloat64, ""));
  EXPECT_FALSE(Validates(QelXsdTypeRef_QelFloat32, "1e39"));
  EXPECT_TRUE(Validates(QelXsdTypeRef_QelBool, "TRUE"));
  EXPECT_TRUE(Validates(QelXsdTypeRef_QelBool, "False"));
  EXPECT_FALSE(Validates(QelXsdTypeRef_QelBool, "1"));
  EXPECT_TRUE(Converted<QelBool>(QelXsdTypeRef_QelBool, "TRUE"));
  EXPECT_FALSE(Converted<QelBool>(QelXsdTypeRef_QelBool, "1"));
}

TEST(QelXsdSimpleTypes, StringsTakeTheText) {
  CountingAllocator allocator;
  for (const QelXsdTypeRef* ref : {&QelXsdTypeRef_QelString, &QelXsdTypeRef_AnyType}) {
    const QelXsdType* type = ref->simpleType;
    EXPECT_STREQ(type->facet->xsdName, "string");
    auto* value = static_cast<QelString*>(type->create(allocator));
    Text text(allocator, std::string("a\0b", 3));
    EXPECT_TRUE(type->facet->validate(nullptr, &text.s));
    type->facet->convert(value, &text.s);
    EXPECT_EQ(std::string(QelStringCStr(value), value->length), std::string("a\0b", 3));
    type->destroy(value, allocator);
    QelString inPlace;
    EXPECT_EQ(type->facet->construct(&inPlace, allocator), &inPlace);
    EXPECT_GE(inPlace.capacity, 80u);
    QelStringDestruct(&inPlace);
  }
}

QelDataBuffer Decoded(QelAllocator* allocator, const std::string& text, bool* ok) {
  Text t(allocator, text);
  QelDataBuffer buffer{};
  *ok = QelDataBufferConvXml2C(&buffer, &t.s);
  return buffer;
}

TEST(QelXsdSimpleTypes, Base64TakesLineBreaksAndRefusesOtherNoise) {
  CountingAllocator allocator;
  struct Case {
    const char* text;
    const char* bytes;  // null when refused
  } cases[] = {{"Zm9vYmFy", "foobar"}, {"Zm9v\r\nYmE=\n", "fooba"}, {" Z m 9 v\tYg== ", "foob"}, {"", ""},
               {"Zm9", nullptr},       {"Zm9v!", nullptr},          {"Zg==Zg==", nullptr},       {"Z===", nullptr},
               {"Zm=v", nullptr}};
  for (const Case& c : cases) {
    bool ok = false;
    QelDataBuffer buffer = Decoded(allocator, c.text, &ok);
    EXPECT_EQ(ok, c.bytes != nullptr) << c.text;
    if (c.bytes != nullptr) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data), buffer.length), c.bytes) << c.text;
    } else {
      EXPECT_EQ(buffer.length, 0u);
    }
    QelDataBufferDestruct(&buffer);
  }
  const QelXsdType* type = QelXsdTypeRef_QelDataBuffer.simpleType;
  void* value = type->create(allocator);
  Text twice(allocator, "AAEC");
  type->facet->convert(value, &twice.s);
  type->facet->convert(value, &twice.s);  // a second conversion replaces the first
  EXPECT_EQ(static_cast<QelDataBuffer*>(value)->length, 3u);
  type->destroy(value, allocator);
}

TEST(QelXsdSimpleTypes, ValuesFailToBeMadeWhenMemoryRunsOut) {
  const QelXsdTypeRef* refs[] = {&QelXsdTypeRef_QelString, &QelXsdTypeRef_QelInt, &QelXsdTypeRef_QelDataBuffer,
                                 &QelXsdTypeRef_PositiveInteger};
  for (const QelXsdTypeRef* ref : refs) {
    RefusingAllocator allocator(1);
    EXPECT_EQ(ref->simpleType->create(allocator), nullptr);
  }
  ForEachRefusal([](RefusingAllocator& allocator) {
    QelString text;
    if (QelStringConstructCStr(&text, "Zm9vYmFy", allocator) == nullptr) return;
    QelDataBuffer buffer{};
    if (QelDataBufferConvXml2C(&buffer, &text)) {
      EXPECT_EQ(buffer.length, 6u);
    } else {
      EXPECT_EQ(buffer.storage, nullptr);
    }
    QelDataBufferDestruct(&buffer);
    QelStringDestruct(&text);
  });
}

TEST(QelXsdSimpleTypes, TypesAreNamedAfterTheirValues) {
  EXPECT_STREQ(QelXsdSimpleType_QelUint.name, "QelXsdSimpleType_QelUint");
  EXPECT_STREQ(QelXsdTypeRef_PositiveInteger.simpleType->name, "QelXsdSimpleType_QelUint64");
  EXPECT_STREQ(QelXsdTypeRef_NegativeInteger.simpleType->name, "QelXsdSimpleType_QelInt64");
  EXPECT_STREQ(QelXsdTypeRef_NegativeInteger.simpleType->facet->xsdName, "integer 64 bit");
  EXPECT_EQ(QelXsdSimpleType_AnyType.facet, QelXsdSimpleType_QelString.facet);
  EXPECT_STREQ(QelXsdSimpleType_QelBool.namespaceUri, QEL_XSD_BUILTIN_NAMESPACE);
  EXPECT_EQ(QelXsdTypeRef_QelInt.kind, QEL_XSDTYPEREF_Simple);
  EXPECT_EQ(QelXsdTypeRef_QelInt.complexType, nullptr);
}

}  // namespace
