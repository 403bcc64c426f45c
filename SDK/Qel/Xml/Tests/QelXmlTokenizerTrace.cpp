#include "Xml/Tests/QelXmlTokenizerTrace.h"

namespace qel::test {

namespace {

std::string Text(const QelString* string) { return std::string(QelStringCStr(string), string->length); }

std::vector<std::string>* EventsOf(QelXmlParser* parser) {
  return static_cast<std::vector<std::string>*>(parser->owner);
}

QelBool OnStart(QelXmlParser* parser, const QelString* name) {
  EventsOf(parser)->push_back("S:" + Text(name));
  return true;
}
QelBool OnEndOfStartTag(QelXmlParser* parser, const QelString* name) {
  EventsOf(parser)->push_back(">:" + Text(name));
  return true;
}
QelBool OnEnd(QelXmlParser* parser, const QelString* name) {
  EventsOf(parser)->push_back("E:" + Text(name));
  return true;
}
QelBool OnAttribute(QelXmlParser* parser, const QelString* name, const QelString* value) {
  EventsOf(parser)->push_back("A:" + Text(name) + "=" + Text(value));
  return true;
}
QelBool OnText(QelXmlParser* parser, const QelString* text) {
  EventsOf(parser)->push_back("T:" + Text(text));
  return true;
}
QelBool OnComment(QelXmlParser* parser, const QelString* text) {
  EventsOf(parser)->push_back("C:" + Text(text));
  return true;
}
QelBool OnProcessingInstruction(QelXmlParser* parser, const QelString* target, const QelString* data) {
  EventsOf(parser)->push_back("P:" + Text(target) + "|" + Text(data));
  return true;
}
QelBool OnEntity(QelXmlParser* parser, const QelString* name, void*) {
  EventsOf(parser)->push_back("R:" + Text(name));
  return false;
}

QelBool OnTooDeep(QelXmlParser* parser, const QelString* name) {
  EventsOf(parser)->push_back("D:" + Text(name));
  return true;
}

struct ByteSource {
  const std::string* text;
  std::size_t next;
};

int ReadByte(QelXmlParserInput* input, char* byte) {
  auto* source = static_cast<ByteSource*>(input->data);
  if (source->next == source->text->size()) return QEL_XMLPARSERINPUT_Ended;
  *byte = (*source->text)[source->next++];
  return QEL_XMLPARSERINPUT_Byte;
}

}  // namespace

TokenizerRun Tokenize(const std::string& text, const Feeding& feeding, QelAllocator* allocator, bool skipTooDeep) {
  TokenizerRun run;
  QelXmlParser parser;
  if (QelXmlParserConstruct(&parser, 4, &run.events, allocator) == nullptr) return run;
  QelXmlParserSetStartElementHandler(&parser, OnStart);
  QelXmlParserSetEndOfStartTagHandler(&parser, OnEndOfStartTag);
  QelXmlParserSetEndElementHandler(&parser, OnEnd);
  QelXmlParserSetAttributeHandler(&parser, OnAttribute);
  QelXmlParserSetCharacterDataHandler(&parser, OnText);
  QelXmlParserSetCommentHandler(&parser, OnComment);
  QelXmlParserSetProcessingInstructionHandler(&parser, OnProcessingInstruction);
  QelXmlParserSetEntityReferenceHandler(&parser, OnEntity);
  if (skipTooDeep) QelXmlParserSetDepthLimitHandler(&parser, OnTooDeep);
  QelXmlParserInput input;
  switch (feeding.kind) {
    case Feeding::kWhole:
      QelXmlParserInputConstructBuffer(&input, text.data(), text.size(), true);
      run.ok = QelXmlParserParse(&parser, &input);
      break;
    case Feeding::kBytes: {
      ByteSource source{&text, 0};
      QelXmlParserInputConstruct(&input, ReadByte, &source);
      run.ok = QelXmlParserParse(&parser, &input);
      break;
    }
    case Feeding::kChunks: {
      std::size_t offset = 0;
      run.ok = true;
      for (std::size_t i = 0; run.ok && offset < text.size(); ++i) {
        std::size_t size = feeding.chunks.empty() ? 1 : feeding.chunks[i % feeding.chunks.size()];
        if (size == 0) {  // a suspension without bytes, then at least one byte
          QelXmlParserInputConstructBuffer(&input, nullptr, 0, false);
          run.ok = QelXmlParserParse(&parser, &input);
          size = 1;
        }
        if (size > text.size() - offset) size = text.size() - offset;
        QelXmlParserInputConstructBuffer(&input, text.data() + offset, size, false);
        run.ok = QelXmlParserParse(&parser, &input);
        offset += size;
      }
      if (run.ok) {
        QelXmlParserInputConstructBuffer(&input, nullptr, 0, true);
        run.ok = QelXmlParserParse(&parser, &input);
      }
      break;
    }
  }
  run.error = Text(QelXmlParserGetErrorText(&parser));
  run.line = parser.line;
  run.column = parser.column;
  QelXmlParserDestruct(&parser);
  return run;
}

std::string Joined(const std::vector<std::string>& events) {
  std::string text;
  for (const std::string& event : events) text += (text.empty() ? "" : "|") + event;
  return text;
}

}  // namespace qel::test
