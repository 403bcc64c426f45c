#include "Xml/QelXsdSimpleTypes.h"

#include "Os/QelCStr.h"
#include "Os/QelLog.h"
#include "Xml/Private/QelXsdNumberText.h"
#include "Xml/QelXmlModule.h"

#include <array>
#include <cstring>
#include <limits>

const char QEL_XSD_BUILTIN_NAMESPACE[] = "urn:zoket:qel:xsd:builtin";

namespace {

using qel::xsd::IntegerText;
using qel::xsd::ScanInteger;

template <class T>
void* CreateZeroed(QelAllocator* allocator) {
  void* value = QelAllocatorAllocate(allocator, sizeof(T));
  if (value != nullptr) std::memset(value, 0, sizeof(T));
  return value;
}

template <class T>
void DestroyPlain(void* value, QelAllocator* allocator) {
  QelAllocatorDeallocate(allocator, value, sizeof(T));
}

void* CreateString(QelAllocator* allocator) {
  auto* string = static_cast<QelString*>(QelAllocatorAllocate(allocator, sizeof(QelString)));
  if (string != nullptr) QelStringConstructDefault(string, allocator);
  return string;
}

void DestroyString(void* value, QelAllocator* allocator) {
  QelStringDestruct(static_cast<QelString*>(value));
  QelAllocatorDeallocate(allocator, value, sizeof(QelString));
}

void DestroyDataBuffer(void* value, QelAllocator* allocator) {
  QelDataBufferDestruct(static_cast<QelDataBuffer*>(value));
  QelAllocatorDeallocate(allocator, value, sizeof(QelDataBuffer));
}

void* ConstructString(void* storage, QelAllocator* allocator) {
  auto* string = QelStringConstructDefault(static_cast<QelString*>(storage), allocator);
  return QelStringReserve(string, 80) ? storage : nullptr;
}

void* ConstructDataBuffer(void* storage, QelAllocator*) {
  std::memset(storage, 0, sizeof(QelDataBuffer));
  return storage;
}

IntegerText Scan(const QelString* text, bool hexPrefix) {
  return ScanInteger(QelStringCStr(text), text->length, hexPrefix);
}

bool Complete(const IntegerText& scan) { return scan.consumed && scan.atEnd; }

// Validation forms: D (signed decimal), U (unsigned decimal, negating after
// '-'), each with the 32-bit results unless stated.
template <QelInt64 kLow, QelInt64 kHigh>
QelBool ValidateSigned(const void*, const QelString* text) {
  const IntegerText scan = Scan(text, false);
  const QelInt value = qel::xsd::SignedValue32(scan);
  return Complete(scan) && value >= kLow && value <= kHigh;
}

template <QelUint kHigh>
QelBool ValidateUnsigned(const void*, const QelString* text) {
  const IntegerText scan = Scan(text, false);
  return Complete(scan) && qel::xsd::UnsignedValue32(scan) <= kHigh;
}

QelBool ValidateSigned64(const void*, const QelString* text) { return Complete(Scan(text, false)); }
QelBool ValidateUnsigned64(const void*, const QelString* text) { return Complete(Scan(text, false)); }

// XSD's positive and non-negative integers have no negative lexical form
// other than "-0"; the unsigned conversion would otherwise take "-5" for a
// huge positive number.
QelBool ValidatePositive(const void*, const QelString* text) {
  const IntegerText scan = Scan(text, false);
  return Complete(scan) && !scan.negative && scan.magnitude != 0;
}
QelBool ValidateNonNegative(const void*, const QelString* text) {
  const IntegerText scan = Scan(text, false);
  return Complete(scan) && (!scan.negative || scan.magnitude == 0);
}
QelBool ValidateNegative(const void*, const QelString* text) {
  const IntegerText scan = Scan(text, false);
  return Complete(scan) && qel::xsd::SignedValue64(scan) < 0;
}
QelBool ValidateNonPositive(const void*, const QelString* text) {
  const IntegerText scan = Scan(text, false);
  return Complete(scan) && qel::xsd::SignedValue64(scan) <= 0;
}

// Conversion P: unsigned, "0x" introducing hexadecimal, stored truncated to
// the value's width.
template <class T>
QelBool ConvertPrefixed(void* value, const QelString* text) {
  const IntegerText scan = Scan(text, true);
  *static_cast<T*>(value) = static_cast<T>(qel::xsd::UnsignedValue32(scan));
  return Complete(scan);
}

QelBool ConvertSigned64(void* value, const QelString* text) {
  const IntegerText scan = Scan(text, false);
  *static_cast<QelInt64*>(value) = qel::xsd::SignedValue64(scan);
  return Complete(scan);
}

// The signed conversion stored into an unsigned value, as xs:positiveInteger
// is read.
QelBool ConvertSigned64ToUnsigned(void* value, const QelString* text) {
  const IntegerText scan = Scan(text, false);
  *static_cast<QelUint64*>(value) = static_cast<QelUint64>(qel::xsd::SignedValue64(scan));
  return Complete(scan);
}

QelBool ConvertUnsigned64(void* value, const QelString* text) {
  const IntegerText scan = Scan(text, false);
  *static_cast<QelUint64*>(value) = qel::xsd::UnsignedValue64(scan);
  return Complete(scan);
}

// F: something consumed, stopped at the end, not out of range.
QelBool ValidateFloat32(const void*, const QelString* text) {
  const char* begin = QelStringCStr(text);
  char* end = nullptr;
  QelBool outOfRange = false;
  QelCStrToFloat32(begin, &end, &outOfRange);
  return end != begin && end == begin + text->length && !outOfRange;
}

QelBool ValidateFloat64(const void*, const QelString* text) {
  const char* begin = QelStringCStr(text);
  char* end = nullptr;
  QelBool outOfRange = false;
  QelCStrToFloat64(begin, &end, &outOfRange);
  return end != begin && end == begin + text->length && !outOfRange;
}

QelBool ConvertFloat32(void* value, const QelString* text) {
  *static_cast<QelFloat32*>(value) = QelCStrToFloat32(QelStringCStr(text), nullptr, nullptr);
  return true;
}

QelBool ConvertFloat64(void* value, const QelString* text) {
  *static_cast<QelFloat64*>(value) = QelCStrToFloat64(QelStringCStr(text), nullptr, nullptr);
  return true;
}

bool EqualsNoCase(const QelString* text, const char* word) {
  return text->length == std::strlen(word) && QelCStrCompareNoCase(QelStringCStr(text), word) == 0;
}

QelBool ValidateBool(const void*, const QelString* text) {
  return EqualsNoCase(text, "true") || EqualsNoCase(text, "false");
}

QelBool ConvertBool(void* value, const QelString* text) {
  *static_cast<QelBool*>(value) = EqualsNoCase(text, "true");
  return true;
}

QelBool ValidateAlways(const void*, const QelString*) { return true; }

QelBool ConvertString(void* value, const QelString* text) {
  return QelStringConvXml2C(static_cast<QelString*>(value), text);
}

QelBool ConvertDataBuffer(void* value, const QelString* text) {
  return QelDataBufferConvXml2C(static_cast<QelDataBuffer*>(value), text);
}

// What a byte of Base64 text is: a digit's value (0 to 63), or one of these.
enum : QelUint8 { kPad = 64, kSpace = 65, kInvalid = 66 };

constexpr std::array<QelUint8, 256> MakeBase64Table() {
  std::array<QelUint8, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (QelUint8 i = 0; i < 64; ++i) table[static_cast<unsigned char>(digits[i])] = i;
  table['='] = kPad;
  for (unsigned char c : {' ', '\t', '\r', '\n'}) table[c] = kSpace;
  return table;
}

constexpr std::array<QelUint8, 256> kBase64 = MakeBase64Table();

// Decodes groups of four digits, skipping white space; "=" only fills the
// last group. Writes at most 3 * (length / 4) bytes; false on invalid text.
bool DecodeBase64(const char* text, QelSizeT length, QelUint8* output, QelSizeT* written) {
  QelUint group = 0;
  int digits = 0;
  int pads = 0;
  QelUint8* out = output;
  for (QelSizeT i = 0; i < length; ++i) {
    const QelUint8 value = kBase64[static_cast<unsigned char>(text[i])];
    if (value < 64) {
      if (pads > 0) return false;
      group = group << 6 | value;
      if (++digits < 4) continue;
      out[0] = static_cast<QelUint8>(group >> 16);
      out[1] = static_cast<QelUint8>(group >> 8);
      out[2] = static_cast<QelUint8>(group);
      out += 3;
      group = 0;
      digits = 0;
    } else if (value == kSpace) {
      continue;
    } else if (value == kPad && digits >= 2) {
      // The last group: only padding and white space may follow.
      ++pads;
      group <<= 6;
      if (++digits < 4) continue;
      out[0] = static_cast<QelUint8>(group >> 16);
      if (pads == 1) out[1] = static_cast<QelUint8>(group >> 8);
      out += 3 - pads;
      for (++i; i < length; ++i) {
        if (kBase64[static_cast<unsigned char>(text[i])] != kSpace) return false;
      }
      *written = static_cast<QelSizeT>(out - output);
      return true;
    } else {
      return false;
    }
  }
  *written = static_cast<QelSizeT>(out - output);
  return digits == 0;
}

constexpr QelXsdSimpleType MakeFacet(const char* name, QelXsdValidateFunction validate, QelXsdConvertFunction convert,
                                     QelXsdConstructFunction construct = nullptr) {
  return QelXsdSimpleType{name, validate, convert, construct};
}

constexpr QelXsdType MakeType(const char* name, QelXsdCreateFunction create, QelXsdDestroyFunction destroy,
                              const QelXsdSimpleType* facet) {
  return QelXsdType{name,    QEL_XSD_BUILTIN_NAMESPACE,      create,           destroy,
                    nullptr, {.validationContext = nullptr}, {.facet = facet}, nullptr,
                    nullptr};
}

constexpr QelXsdTypeRef Simple(const QelXsdType* type) { return QelXsdTypeRef{QEL_XSDTYPEREF_Simple, type, nullptr}; }

constexpr QelInt64 kIntMin = std::numeric_limits<QelInt>::min();
constexpr QelInt64 kIntMax = std::numeric_limits<QelInt>::max();

const QelXsdSimpleType kIntFacet = MakeFacet("integer", ValidateSigned<kIntMin, kIntMax>, ConvertPrefixed<QelInt>);
const QelXsdSimpleType kUintFacet =
    MakeFacet("unsignedInteger", ValidateUnsigned<0xFFFFFFFFu>, ConvertPrefixed<QelUint>);
const QelXsdSimpleType kInt16Facet = MakeFacet("short", ValidateSigned<-32768, 32767>, ConvertPrefixed<QelInt16>);
const QelXsdSimpleType kUint16Facet = MakeFacet("unsignedShort", ValidateUnsigned<65535>, ConvertPrefixed<QelUint16>);
const QelXsdSimpleType kInt8Facet = MakeFacet("byte", ValidateSigned<-128, 127>, ConvertPrefixed<QelInt8>);
const QelXsdSimpleType kUint8Facet = MakeFacet("unsignedByte", ValidateUnsigned<255>, ConvertPrefixed<QelUint8>);
const QelXsdSimpleType kInt64Facet = MakeFacet("integer 64 bit", ValidateSigned64, ConvertSigned64);
const QelXsdSimpleType kUint64Facet = MakeFacet("unsignedInteger 64 bit", ValidateUnsigned64, ConvertUnsigned64);
const QelXsdSimpleType kFloat32Facet = MakeFacet("float", ValidateFloat32, ConvertFloat32);
const QelXsdSimpleType kFloat64Facet = MakeFacet("double", ValidateFloat64, ConvertFloat64);
const QelXsdSimpleType kBoolFacet = MakeFacet("Boolean", ValidateBool, ConvertBool);
const QelXsdSimpleType kStringFacet = MakeFacet("string", ValidateAlways, ConvertString, ConstructString);
const QelXsdSimpleType kDataBufferFacet =
    MakeFacet("base64Binary", ValidateAlways, ConvertDataBuffer, ConstructDataBuffer);
const QelXsdSimpleType kPositiveFacet = MakeFacet("integer 64 bit", ValidatePositive, ConvertSigned64ToUnsigned);
const QelXsdSimpleType kNonNegativeFacet = MakeFacet("integer 64 bit", ValidateNonNegative, ConvertUnsigned64);
const QelXsdSimpleType kNegativeFacet = MakeFacet("integer 64 bit", ValidateNegative, ConvertSigned64);
const QelXsdSimpleType kNonPositiveFacet = MakeFacet("integer 64 bit", ValidateNonPositive, ConvertSigned64);

// The XSD integer types keep the names of the value types they are stored in.
const QelXsdType kPositiveInteger =
    MakeType("QelXsdSimpleType_QelUint64", CreateZeroed<QelUint64>, DestroyPlain<QelUint64>, &kPositiveFacet);
const QelXsdType kNonNegativeInteger =
    MakeType("QelXsdSimpleType_QelUint64", CreateZeroed<QelUint64>, DestroyPlain<QelUint64>, &kNonNegativeFacet);
const QelXsdType kNegativeInteger =
    MakeType("QelXsdSimpleType_QelInt64", CreateZeroed<QelInt64>, DestroyPlain<QelInt64>, &kNegativeFacet);
const QelXsdType kNonPositiveInteger =
    MakeType("QelXsdSimpleType_QelInt64", CreateZeroed<QelInt64>, DestroyPlain<QelInt64>, &kNonPositiveFacet);

}  // namespace

#define QEL_XSD_PLAIN_TYPE(T, facet) \
  const QelXsdType QelXsdSimpleType_##T = MakeType("QelXsdSimpleType_" #T, CreateZeroed<T>, DestroyPlain<T>, &facet);

QEL_XSD_PLAIN_TYPE(QelBool, kBoolFacet)
QEL_XSD_PLAIN_TYPE(QelInt, kIntFacet)
QEL_XSD_PLAIN_TYPE(QelUint, kUintFacet)
QEL_XSD_PLAIN_TYPE(QelInt16, kInt16Facet)
QEL_XSD_PLAIN_TYPE(QelUint16, kUint16Facet)
QEL_XSD_PLAIN_TYPE(QelInt8, kInt8Facet)
QEL_XSD_PLAIN_TYPE(QelUint8, kUint8Facet)
QEL_XSD_PLAIN_TYPE(QelInt64, kInt64Facet)
QEL_XSD_PLAIN_TYPE(QelUint64, kUint64Facet)
QEL_XSD_PLAIN_TYPE(QelFloat32, kFloat32Facet)
QEL_XSD_PLAIN_TYPE(QelFloat64, kFloat64Facet)

const QelXsdType QelXsdSimpleType_QelString =
    MakeType("QelXsdSimpleType_QelString", CreateString, DestroyString, &kStringFacet);
const QelXsdType QelXsdSimpleType_AnyType =
    MakeType("QelXsdSimpleType_AnyType", CreateString, DestroyString, &kStringFacet);
const QelXsdType QelXsdSimpleType_QelDataBuffer =
    MakeType("QelXsdSimpleType_QelDataBuffer", CreateZeroed<QelDataBuffer>, DestroyDataBuffer, &kDataBufferFacet);

const QelXsdTypeRef QelXsdTypeRef_QelString = Simple(&QelXsdSimpleType_QelString);
const QelXsdTypeRef QelXsdTypeRef_QelBool = Simple(&QelXsdSimpleType_QelBool);
const QelXsdTypeRef QelXsdTypeRef_QelInt = Simple(&QelXsdSimpleType_QelInt);
const QelXsdTypeRef QelXsdTypeRef_QelUint = Simple(&QelXsdSimpleType_QelUint);
const QelXsdTypeRef QelXsdTypeRef_QelInt16 = Simple(&QelXsdSimpleType_QelInt16);
const QelXsdTypeRef QelXsdTypeRef_QelUint16 = Simple(&QelXsdSimpleType_QelUint16);
const QelXsdTypeRef QelXsdTypeRef_QelInt8 = Simple(&QelXsdSimpleType_QelInt8);
const QelXsdTypeRef QelXsdTypeRef_QelUint8 = Simple(&QelXsdSimpleType_QelUint8);
const QelXsdTypeRef QelXsdTypeRef_QelInt64 = Simple(&QelXsdSimpleType_QelInt64);
const QelXsdTypeRef QelXsdTypeRef_QelUint64 = Simple(&QelXsdSimpleType_QelUint64);
const QelXsdTypeRef QelXsdTypeRef_QelFloat32 = Simple(&QelXsdSimpleType_QelFloat32);
const QelXsdTypeRef QelXsdTypeRef_QelFloat64 = Simple(&QelXsdSimpleType_QelFloat64);
const QelXsdTypeRef QelXsdTypeRef_QelDataBuffer = Simple(&QelXsdSimpleType_QelDataBuffer);
const QelXsdTypeRef QelXsdTypeRef_AnyType = Simple(&QelXsdSimpleType_AnyType);
const QelXsdTypeRef QelXsdTypeRef_PositiveInteger = Simple(&kPositiveInteger);
const QelXsdTypeRef QelXsdTypeRef_NonNegativeInteger = Simple(&kNonNegativeInteger);
const QelXsdTypeRef QelXsdTypeRef_NegativeInteger = Simple(&kNegativeInteger);
const QelXsdTypeRef QelXsdTypeRef_NonPositiveInteger = Simple(&kNonPositiveInteger);

QelBool QelStringConvXml2C(QelString* value, const QelString* text) {
  if (QelStringAssign(value, text) != nullptr) return true;
  QEL_LOG(QEL_LOGLEVEL_Error, QelXsdParserGetLogCategory_(), "Error in data conversion to string.");
  return false;
}

QelBool QelDataBufferConvXml2C(QelDataBuffer* value, const QelString* text) {
  QelDataBufferDestruct(value);
  if (text->allocator == nullptr ||
      QelDataBufferConstruct(value, text->length / 4 * 3 + 1, text->allocator) == nullptr) {
    QelDataBufferConstruct(value, 0, nullptr);
    return false;
  }
  QelSizeT written = 0;
  if (!DecodeBase64(QelStringCStr(text), text->length, value->data, &written)) {
    QEL_LOG(QEL_LOGLEVEL_Error, QelXsdParserGetLogCategory_(), "Error while decoding base64Binary");
    QelDataBufferDestruct(value);
    return false;
  }
  value->length = static_cast<QelUint>(written);
  return true;
}
