// The schema-driven reader over the test binding: any input, read as one
// document under any of the binding's document elements and flags, or fed as
// a stream in pieces, must be read or refused without crashing, leaking or
// giving a block back with a wrong size; a value that comes back renders.
#include "Os/QelMallocAllocator.h"
#include "QelFuzzCheckedHeap.h"
#include "Xml/QelXml.h"
#include "Xml/Tests/QelXsdTestBinding.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const QelXsdParticle* const* const kRoots[] = {
    &qel::test::kTestDocRoot,    &qel::test::kTestPairRoot,   &qel::test::kTestSeqOptRoot,
    &qel::test::kTestMultiRoot,  &qel::test::kTestAllRoot,    &qel::test::kTestLenientRoot,
    &qel::test::kTestKeptRoot,   &qel::test::kTestRawRoot,    &qel::test::kTestDerivedRoot,
    &qel::test::kTestValuesRoot, &qel::test::kTestNestedRoot, &qel::test::kTestStreamRoot,
};

void Check(bool condition) {
  if (!condition) std::abort();
}

void OnElement(QelXsdParser*, const char*, const char*, const char*, void* value, QelBool* keep, void* user) {
  *keep = (*static_cast<int*>(user))++ % 2 == 0;
  qel::test::RenderTestValue(value);
}

void OnStart(QelXsdParser*, const char*, const char*, void* value, void*) { qel::test::RenderTestValue(value); }

void OneShot(const QelXsdParticle* const* root, QelUint flags, bool nonStrict, QelSizeT textCap,
             const std::string& text) {
  QelAllocator* heap = QelFuzzCheckedHeap();
  QelXsdParser parser;
  Check(QelXsdParserConstruct(&parser, root, flags, heap) != nullptr);
  QelXsdParserSetNonStrict(&parser, nonStrict);
  QelXsdParserSetMaxTextLength(&parser, textCap);
  void* value = QelXsdParserParse(&parser, text.data(), text.size());
  QelXsdParserDestruct(&parser);
  if (value == nullptr) return;
  qel::test::RenderTestValue(value);
  (*root)->destroy(value, heap);
}

void Streamed(const std::uint8_t* cuts, QelSizeT textCap, const std::string& text) {
  QelAllocator* heap = QelFuzzCheckedHeap();
  QelXsdParser parser;
  Check(QelXsdParserConstruct(&parser, &qel::test::kTestStreamRoot, 0, heap) != nullptr);
  int elements = 0;
  QelXsdParserSetUserData(&parser, &elements);
  QelXsdParserSetMaxTextLength(&parser, textCap);
  Check(QelXsdParserSetStartCallback(&parser, "stream", OnStart));
  Check(QelXsdParserSetElementCallback(&parser, "iq", "jabber:client", OnElement));
  Check(QelXsdParserSetElementCallback(&parser, "message", "jabber:client", OnElement));
  std::size_t offset = 0;
  for (int i = 0; offset < text.size(); ++i) {
    std::size_t size = 1 + cuts[i % 4] % 97;
    if (size > text.size() - offset) size = text.size() - offset;
    QelXmlParserInput input;
    QelXmlParserInputConstructBuffer(&input, text.data() + offset, size, false);
    if (!QelXsdParserParseStream(&parser, &input)) QelXsdParserReset(&parser);
    offset += size;
  }
  QelXsdParserDestruct(&parser);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelMallocAllocatorInitialize() && QelXmlInitialize();
  Check(started);
  if (size < 6) return 0;
  const QelXsdParticle* const* root = kRoots[data[0] % (sizeof kRoots / sizeof kRoots[0])];
  const QelUint flags =
      data[1] & (QEL_XSDPARSER_SequenceAsAll | QEL_XSDPARSER_Validate | QEL_XSDPARSER_ValidationFatal);
  const bool nonStrict = (data[1] & 1) != 0;
  const QelSizeT textCap = (data[1] & 0x80) != 0 ? 64 : QEL_XSDPARSER_DEFAULT_MAX_TEXT;
  const std::string text(reinterpret_cast<const char*>(data) + 6, size - 6);
  OneShot(root, flags, nonStrict, textCap, text);
  Streamed(data + 2, textCap, text);
  return 0;
}
