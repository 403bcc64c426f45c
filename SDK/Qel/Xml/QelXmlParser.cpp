#include "Xml/QelXmlParser.h"

#include "Xml/Private/QelXmlParserMachine.h"

namespace {

// Room reserved at construction, so that ordinary documents never grow a buffer.
constexpr QelSizeT kErrorTextRoom = 80;
constexpr QelSizeT kReferenceNameRoom = 16;
constexpr QelSizeT kNameRoom = 64;
constexpr QelSizeT kTextRoom = 1024;
constexpr QelSizeT kValueRoom = 64;
constexpr QelSizeT kStackRoom = 32;

// The eight strings in the order they are built.
QelString* Strings(QelXmlParser* parser, int index) {
  QelString* strings[] = {&parser->errorText,     &parser->referenceName,        &parser->name,
                          &parser->characterData, &parser->attributeValue,       &parser->attributeNames,
                          &parser->comment,       &parser->processingInstruction};
  return strings[index];
}
constexpr int kStringCount = 8;
constexpr QelSizeT kStringRoom[kStringCount] = {kErrorTextRoom, kReferenceNameRoom, kNameRoom, kTextRoom,
                                                kValueRoom,     kValueRoom,         0,         0};

// Read functions of buffer sources, called once the buffered bytes are taken.
int EndInput(QelXmlParserInput*, char*) { return QEL_XMLPARSERINPUT_Ended; }
int SuspendInput(QelXmlParserInput*, char*) { return QEL_XMLPARSERINPUT_Suspended; }

}  // namespace

QelXmlParserInput* QelXmlParserInputConstruct(QelXmlParserInput* input, QelXmlParserReadFunction read, void* data) {
  input->read = read;
  input->data = data;
  input->next = nullptr;
  input->end = nullptr;
  return input;
}

int QelXmlParserInputRead(QelXmlParserInput* input, char* byte) { return input->read(input, byte); }

QelXmlParserInput* QelXmlParserInputConstructBuffer(QelXmlParserInput* input, const char* bytes, QelSizeT length,
                                                    QelBool final) {
  QelXmlParserInputConstruct(input, final ? EndInput : SuspendInput, nullptr);
  input->next = bytes;
  input->end = bytes + length;
  return input;
}

QelXmlParser* QelXmlParserConstruct(QelXmlParser* parser, QelUint tabWidth, void* owner, QelAllocator* allocator) {
  parser->tabWidth = tabWidth;
  parser->line = 1;
  parser->column = 1;
  parser->state = 0;
  parser->quote = '"';
  parser->owner = owner;
  parser->startElementHandler = nullptr;
  parser->endOfStartTagHandler = nullptr;
  parser->endElementHandler = nullptr;
  parser->attributeHandler = nullptr;
  parser->characterDataHandler = nullptr;
  parser->entityReferenceHandler = nullptr;
  parser->commentHandler = nullptr;
  parser->processingInstructionHandler = nullptr;
  parser->depthLimitHandler = nullptr;
  parser->skippedDepth = 0;
  for (int i = 0; i < kStringCount; ++i) QelStringConstructDefault(Strings(parser, i), allocator);
  QelVector_QelStringConstructDefault(&parser->elementStack, allocator);
  QelVector_QelStringConstructDefault(&parser->spareNames, allocator);
  bool built = QelVector_QelStringReserve(&parser->elementStack, kStackRoom) &&
               QelVector_QelStringReserve(&parser->spareNames, kStackRoom);
  for (int i = 0; built && i < kStringCount; ++i) built = QelStringReserve(Strings(parser, i), kStringRoom[i]);
  if (built) return parser;
  QelXmlParserDestruct(parser);
  return nullptr;
}

void QelXmlParserDestruct(QelXmlParser* parser) {
  QelVector_QelStringDestruct(&parser->spareNames);
  QelVector_QelStringDestruct(&parser->elementStack);
  for (int i = kStringCount - 1; i >= 0; --i) QelStringDestruct(Strings(parser, i));
}

void QelXmlParserReset(QelXmlParser* parser) {
  parser->line = 1;
  parser->column = 1;
  parser->state = 0;
  parser->skippedDepth = 0;
  for (int i = 1; i < kStringCount; ++i) QelStringClear(Strings(parser, i));
  // Closed names keep their storage for reuse while there is room for them.
  QelVector_QelString* stack = &parser->elementStack;
  QelVector_QelString* spares = &parser->spareNames;
  while (stack->end != stack->begin && spares->end != spares->capacityEnd) *spares->end++ = *--stack->end;
  QelVector_QelStringClear(stack);
}

QelBool QelXmlParserParse(QelXmlParser* parser, QelXmlParserInput* input) {
  if (parser->state == QEL_XMLPARSER_STOPPED) QelXmlParserReset(parser);
  for (;;) {
    if (input->next != input->end) {
      // Buffered bytes: runs of alike bytes at once, the others one by one.
      // Handlers run with `next` just past their byte and may cut `end` back.
      while (input->next != input->end) {
        bool ok = true;
        const char* cursor = qel::xml::Run(parser, input->next, input->end, &ok);
        input->next = cursor;
        if (ok && cursor != input->end) {
          input->next = cursor + 1;
          ok = qel::xml::Step(parser, *cursor);
        }
        if (!ok) return false;
      }
      input->next = input->end = nullptr;
      continue;
    }
    char byte;
    const int answer = input->read(input, &byte);
    if (answer == QEL_XMLPARSERINPUT_Byte) {
      if (!qel::xml::Step(parser, byte)) return false;
      continue;
    }
    if (answer != QEL_XMLPARSERINPUT_Ended) return true;
    parser->state = QEL_XMLPARSER_STOPPED;
    return (QelVector_QelStringIsEmpty(&parser->elementStack) && parser->skippedDepth == 0) ||
           qel::xml::Fail(parser, "Missing end-tag(s)");
  }
}

const QelString* QelXmlParserGetErrorText(const QelXmlParser* parser) { return &parser->errorText; }

QelBool QelXmlParserCopyErrorText(const QelXmlParser* parser, QelString* string) {
  return QelStringAssign(string, &parser->errorText) != nullptr;
}

#define QEL_XMLPARSER_SETTER_(Name, field)                                                     \
  QelXmlParser##Name QelXmlParserSet##Name(QelXmlParser* parser, QelXmlParser##Name handler) { \
    QelXmlParser##Name previous = parser->field;                                               \
    parser->field = handler;                                                                   \
    return previous;                                                                           \
  }

QEL_XMLPARSER_SETTER_(StartElementHandler, startElementHandler)
QEL_XMLPARSER_SETTER_(EndOfStartTagHandler, endOfStartTagHandler)
QEL_XMLPARSER_SETTER_(EndElementHandler, endElementHandler)
QEL_XMLPARSER_SETTER_(AttributeHandler, attributeHandler)
QEL_XMLPARSER_SETTER_(CharacterDataHandler, characterDataHandler)
QEL_XMLPARSER_SETTER_(EntityReferenceHandler, entityReferenceHandler)
QEL_XMLPARSER_SETTER_(CommentHandler, commentHandler)
QEL_XMLPARSER_SETTER_(ProcessingInstructionHandler, processingInstructionHandler)
QEL_XMLPARSER_SETTER_(DepthLimitHandler, depthLimitHandler)
