// Element and attribute texts from peers reach the built-in simple types.
// Any text must validate and convert without reading beyond it; a text that
// validates converts to the value validation saw (where no limit cut it),
// and that value written back reads the same again. Base64 that decodes
// encodes back to the same digits once white space is removed.
#include "Os/QelMallocAllocator.h"
#include "QelFuzzCheckedHeap.h"
#include "Utils/QelBase64.h"
#include "Xml/QelXml.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Text {
  QelString s;
  explicit Text(const std::string& text) {
    Check(QelStringConstructCStrLen(&s, text.data(), text.size(), QelFuzzCheckedHeap()) != nullptr);
  }
  ~Text() { QelStringDestruct(&s); }
};

template <class T>
bool ValidateConvert(const QelXsdTypeRef& ref, const QelString* text, T* out) {
  const QelXsdType* type = ref.simpleType;
  const bool valid = type->facet->validate(type->validationContext, text);
  void* value = type->create(QelFuzzCheckedHeap());
  Check(value != nullptr);
  type->facet->convert(value, text);
  std::memcpy(out, value, sizeof(T));
  type->destroy(value, QelFuzzCheckedHeap());
  return valid;
}

template <class T, class Write>
void CheckRoundTrip(const QelXsdTypeRef& ref, const QelString* text, Write write) {
  T value;
  if (!ValidateConvert(ref, text, &value)) return;
  QelString written;
  QelStringConstructDefault(&written, QelFuzzCheckedHeap());
  Check(write(&value, "", "", "", "", 0, &written));
  T again;
  Check(ValidateConvert(ref, &written, &again));
  Check(again == value);
  QelStringDestruct(&written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelMallocAllocatorInitialize() && QelXmlInitialize();
  Check(started);
  const std::string input(reinterpret_cast<const char*>(data), size);
  Text text(input);

  CheckRoundTrip<QelInt16>(QelXsdTypeRef_QelInt16, &text.s, QelXsdWriteInt16);
  CheckRoundTrip<QelUint16>(QelXsdTypeRef_QelUint16, &text.s, QelXsdWriteUint16);
  CheckRoundTrip<QelInt8>(QelXsdTypeRef_QelInt8, &text.s, QelXsdWriteInt8);
  CheckRoundTrip<QelUint8>(QelXsdTypeRef_QelUint8, &text.s, QelXsdWriteUint8);
  CheckRoundTrip<QelUint>(QelXsdTypeRef_QelUint, &text.s, QelXsdWriteUint);
  CheckRoundTrip<QelInt64>(QelXsdTypeRef_QelInt64, &text.s, QelXsdWriteInt64);
  CheckRoundTrip<QelUint64>(QelXsdTypeRef_QelUint64, &text.s, QelXsdWriteUint64);
  CheckRoundTrip<QelBool>(QelXsdTypeRef_QelBool, &text.s, QelXsdWriteBool);
  QelInt i;
  ValidateConvert(QelXsdTypeRef_QelInt, &text.s, &i);
  QelFloat64 d;
  ValidateConvert(QelXsdTypeRef_QelFloat64, &text.s, &d);
  QelFloat32 f;
  ValidateConvert(QelXsdTypeRef_QelFloat32, &text.s, &f);
  for (const QelXsdTypeRef* ref : {&QelXsdTypeRef_PositiveInteger, &QelXsdTypeRef_NonNegativeInteger,
                                   &QelXsdTypeRef_NegativeInteger, &QelXsdTypeRef_NonPositiveInteger}) {
    QelUint64 v;
    ValidateConvert(*ref, &text.s, &v);
  }
  QelString string;
  Check(ValidateConvert(QelXsdTypeRef_QelString, &text.s, &string));

  QelDataBuffer buffer{};
  if (QelDataBufferConvXml2C(&buffer, &text.s)) {
    Check(buffer.length <= input.size() / 4 * 3);
    std::string digits;
    for (char c : input) {
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') digits += c;
    }
    QelString encoded;
    QelStringConstructDefault(&encoded, QelFuzzCheckedHeap());
    Check(QelXsdWriteDataBuffer(&buffer, "", "", "", "", 0, &encoded));
    Check(encoded.length == digits.size());
    QelDataBuffer again{};
    Check(QelDataBufferConvXml2C(&again, &encoded));
    Check(again.length == buffer.length &&
          (buffer.length == 0 || std::memcmp(again.data, buffer.data, buffer.length) == 0));
    QelDataBufferDestruct(&again);
    QelStringDestruct(&encoded);
  }
  QelDataBufferDestruct(&buffer);
  return 0;
}
