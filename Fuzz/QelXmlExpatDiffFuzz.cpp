// The tokenizer against expat on whether stanza bytes are well-formed. The
// input is wrapped in one element, as a stanza sits in its stream, and
// both must accept or both refuse it. Where the tokenizer is lenient or
// bounded on purpose the input is not compared: bytes outside printable
// ASCII (it does not check UTF-8), character references and instructions
// (it takes every code point and the "xml" target anywhere), comment and
// CDATA ends in text, white space after "<", "</", "<!" or a tag's "/",
// names starting with ":", attributes not parted by white space, "<" in
// attribute values, a repeated attribute, a second top-level element,
// names over 64 bytes and nesting over 128.
#include "QelFuzzCheckedHeap.h"
#include "Xml/Tests/QelXmlTokenizerTrace.h"

#include <expat.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace {

bool QelXmlExpatDiffNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ':';
}

bool QelXmlExpatDiffSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether the bytes hold something the tokenizer is lenient or bounded on,
// seen in the raw bytes.
bool QelXmlExpatDiffLenientBytes(const std::string& text) {
  int opens = 0;
  std::size_t nameRun = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && !QelXmlExpatDiffSpace(text[i])) || byte >= 0x7F) return true;
    nameRun = QelXmlExpatDiffNameByte(text[i]) ? nameRun + 1 : 0;
    if (nameRun > 64) return true;
    opens += text[i] == '<';
  }
  if (opens > 120) return true;
  for (const char* pattern : {"&#", "<?", "--", "]]>", "<:", "</:"}) {
    if (text.find(pattern) != std::string::npos) return true;
  }
  // Inside tags: white space after "<", "</" or "/", names starting with
  // ":", attributes that follow a value at once, and "<" inside a value.
  // Comments and CDATA sections never get here whole (their "--" and "]]>"
  // are refused above).
  enum { kText, kTag, kValue } state = kText;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (state) {
      case kText:
        if (c != '<') break;
        if (next == '!') {
          if (i + 2 < text.size() && QelXmlExpatDiffSpace(text[i + 2])) return true;
          const std::size_t end = text.find('>', i);
          if (end == std::string::npos) return false;
          i = end;
          break;
        }
        if (QelXmlExpatDiffSpace(next) || (next == '/' && i + 2 < text.size() && QelXmlExpatDiffSpace(text[i + 2]))) {
          return true;
        }
        state = kTag;
        break;
      case kTag:
        if (c == '>') state = kText;
        if (QelXmlExpatDiffSpace(c) && next == ':') return true;
        if (c == '/' && QelXmlExpatDiffSpace(next)) return true;
        if (c == '\'' || c == '"') {
          quote = c;
          state = kValue;
        }
        break;
      case kValue:
        if (c == '<') return true;
        if (c == quote) {
          state = kTag;
          if (QelXmlExpatDiffNameByte(next)) return true;
        }
        break;
    }
  }
  return false;
}

// Whether the tokenizer's events show a leniency: an attribute repeated in
// one start tag, or the wrapping element closed before the end.
bool QelXmlExpatDiffLenientEvents(const qel::test::TokenizerRun& run) {
  std::set<std::string> names;
  int depth = 0;
  for (std::size_t i = 0; i < run.events.size(); ++i) {
    const std::string& event = run.events[i];
    if (event.rfind("S:", 0) == 0) {
      ++depth;
      names.clear();
    } else if (event.rfind("A:", 0) == 0 && !names.insert(event.substr(2, event.find('=') - 2)).second) {
      return true;
    } else if (event.rfind("E:", 0) == 0 && --depth == 0 && i + 1 != run.events.size()) {
      return true;
    }
  }
  return false;
}

bool QelXmlExpatDiffExpatAccepts(const std::string& text) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) std::abort();
  const bool accepted = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return accepted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string inside(reinterpret_cast<const char*>(data), size);
  if (QelXmlExpatDiffLenientBytes(inside)) return 0;
  const std::string text = "<stanza>" + inside + "</stanza>";
  const qel::test::TokenizerRun ours = qel::test::Tokenize(text, {}, QelFuzzCheckedHeap());
  if (ours.ok && QelXmlExpatDiffLenientEvents(ours)) return 0;
  if (ours.ok != QelXmlExpatDiffExpatAccepts(text)) std::abort();
  return 0;
}
