#include "Xml/Private/QelXmlParserMachine.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qel::xml {

namespace {

constexpr QelSizeT kReferenceNameLimit = 32;
constexpr QelSizeT kNameLimit = QEL_XMLPARSER_NAME_LIMIT;
constexpr QelSizeT kTextChunk = 1024;
// Attribute values, comments, processing instructions. Above the longest
// full JID (3071 bytes), which any contact may put in a stanza.
constexpr QelSizeT kValueLimit = QEL_XMLPARSER_VALUE_LIMIT;
constexpr QelSizeT kMaxDepth = 128;
constexpr long kMaxCodePoint = 0x10FFFF;

enum State : QelUint8 {
  kContent = 0,
  kAfterAmp = 1,
  kEntityName = 2,
  kCharRef = 3,
  kAfterLt = 4,
  kPi = 5,
  kPiQuestion = 6,
  kAfterBang = 7,
  kCdataKeyword = 8,
  kCdata = 9,
  kCdataBracket = 10,
  kCdataBrackets = 11,
  kCommentStart = 12,
  kComment = 13,
  kCommentDash = 14,
  kCommentDashes = 15,
  kEndTagStart = 16,
  kEndTagName = 17,
  kAfterEndTagName = 18,
  kStartTagName = 19,
  kAfterSlash = 20,
  kInStartTag = 21,
  kAttributeName = 22,
  kAfterAttributeName = 23,
  kAfterEquals = 24,
  kAttributeValue = 25,
  kValueAmp = 26,
  kValueEntityName = 27,
  kValueCharRef = 28,
  kStateCount = 29,
  kStopped = QEL_XMLPARSER_STOPPED,
};

enum Class : QelUint8 {
  kAmp,
  kSlash,
  kSemicolon,
  kBang,
  kDash,
  kEquals,
  kQuestion,
  kHash,
  kColon,
  kDot,
  kApostrophe,
  kQuote,
  kLt,
  kGt,
  kLBracket,
  kRBracket,
  kSpace,
  kDigit,
  kLetter,
  kOther,
  kClassCount,
};

constexpr std::array<QelUint8, 256> MakeClasses() {
  std::array<QelUint8, 256> classes{};
  for (auto& c : classes) c = kOther;
  const char* punctuation = "&/;!-=?#:.'\"<>[]";
  const Class punctuationClasses[] = {kAmp,   kSlash, kSemicolon,  kBang,  kDash, kEquals, kQuestion, kHash,
                                      kColon, kDot,   kApostrophe, kQuote, kLt,   kGt,     kLBracket, kRBracket};
  for (int i = 0; punctuation[i] != '\0'; ++i)
    classes[static_cast<unsigned char>(punctuation[i])] = punctuationClasses[i];
  for (unsigned char c : {'\t', '\n', '\r', ' '}) classes[c] = kSpace;
  for (int c = '0'; c <= '9'; ++c) classes[c] = kDigit;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = kLetter;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] = kLetter;
  classes['_'] = kLetter;
  return classes;
}

constexpr std::array<QelUint8, 256> kClasses = MakeClasses();

enum Action : QelUint8 {
  kSyntaxError,
  kNothing,
  kDeliverText,
  kAppendText,
  kAppendReference,
  kResolveEntityInText,
  kResolveCharRefInText,
  kAppendPi,
  kAppendPiQuestion,
  kAppendPiQuestionAndByte,
  kEndPi,
  kAppendName,
  kCheckCdata,
  kAppendBracketAndByteText,
  kAppendBracketText,
  kAppendBracketsAndByteText,
  kAppendComment,
  kAppendDashAndByteComment,
  kEndComment,
  kAppendDashComment,
  kAppendDashesAndByteComment,
  kEndTag,
  kOpenElement,
  kOpenElementEndStartTag,
  kOpenElementCloseAtOnce,
  kEndStartTag,
  kEndStartTagCloseAtOnce,
  kRememberQuote,
  kQuoteInValue,
  kAppendValue,
  kResolveEntityInValue,
  kResolveCharRefInValue,
};

struct Transition {
  QelUint8 action;
  QelUint8 next;
};

using Table = std::array<std::array<Transition, kClassCount>, kStateCount>;

// A class list for a rule; kClassCount stands for every class not yet given
// a rule in that state.
struct Rule {
  State state;
  std::array<QelUint8, 5> classes;
  QelUint8 classCount;
  Action action;
  State next;
};

constexpr Rule On(State state, std::initializer_list<Class> classes, Action action, State next) {
  Rule rule{state, {}, 0, action, next};
  for (Class c : classes) rule.classes[rule.classCount++] = c;
  return rule;
}

constexpr Rule Otherwise(State state, Action action, State next) { return Rule{state, {}, 0, action, next}; }

constexpr std::initializer_list<Class> kNameClasses = {kDash, kColon, kDot, kDigit, kLetter};

// The transitions as the states are described; anything not listed is a
// syntax error. Rules of a state come before its Otherwise.
constexpr Rule kRules[] = {
    On(kContent, {kAmp}, kDeliverText, kAfterAmp),
    On(kContent, {kLt}, kDeliverText, kAfterLt),
    Otherwise(kContent, kAppendText, kContent),
    On(kAfterAmp, {kHash}, kNothing, kCharRef),
    On(kAfterAmp, {kLetter}, kAppendReference, kEntityName),
    On(kEntityName, {kSemicolon}, kResolveEntityInText, kContent),
    On(kEntityName, {kDigit, kLetter}, kAppendReference, kEntityName),
    On(kCharRef, {kSemicolon}, kResolveCharRefInText, kContent),
    On(kCharRef, {kDigit, kLetter}, kAppendReference, kCharRef),
    On(kAfterLt, {kSlash}, kNothing, kEndTagStart),
    On(kAfterLt, {kBang}, kNothing, kAfterBang),
    On(kAfterLt, {kQuestion}, kNothing, kPi),
    On(kAfterLt, {kSpace}, kNothing, kAfterLt),
    On(kAfterLt, {kLetter}, kAppendName, kStartTagName),
    On(kPi, {kQuestion}, kNothing, kPiQuestion),
    Otherwise(kPi, kAppendPi, kPi),
    On(kPiQuestion, {kQuestion}, kAppendPiQuestion, kPiQuestion),
    On(kPiQuestion, {kGt}, kEndPi, kContent),
    Otherwise(kPiQuestion, kAppendPiQuestionAndByte, kPi),
    On(kAfterBang, {kDash}, kNothing, kCommentStart),
    On(kAfterBang, {kLBracket}, kNothing, kCdataKeyword),
    On(kAfterBang, {kSpace}, kNothing, kAfterBang),
    On(kCdataKeyword, {kLetter}, kAppendName, kCdataKeyword),
    On(kCdataKeyword, {kLBracket}, kCheckCdata, kCdata),
    On(kCdata, {kRBracket}, kNothing, kCdataBracket),
    Otherwise(kCdata, kAppendText, kCdata),
    On(kCdataBracket, {kRBracket}, kNothing, kCdataBrackets),
    Otherwise(kCdataBracket, kAppendBracketAndByteText, kCdata),
    On(kCdataBrackets, {kGt}, kDeliverText, kContent),
    On(kCdataBrackets, {kRBracket}, kAppendBracketText, kCdataBrackets),
    Otherwise(kCdataBrackets, kAppendBracketsAndByteText, kCdata),
    On(kCommentStart, {kDash}, kNothing, kComment),
    On(kComment, {kDash}, kNothing, kCommentDash),
    Otherwise(kComment, kAppendComment, kComment),
    On(kCommentDash, {kDash}, kNothing, kCommentDashes),
    Otherwise(kCommentDash, kAppendDashAndByteComment, kComment),
    On(kCommentDashes, {kGt}, kEndComment, kContent),
    On(kCommentDashes, {kDash}, kAppendDashComment, kCommentDashes),
    Otherwise(kCommentDashes, kAppendDashesAndByteComment, kComment),
    On(kEndTagStart, {kSpace}, kNothing, kEndTagStart),
    On(kEndTagStart, {kLetter}, kAppendName, kEndTagName),
    On(kEndTagName, kNameClasses, kAppendName, kEndTagName),
    On(kEndTagName, {kGt}, kEndTag, kContent),
    On(kEndTagName, {kSpace}, kNothing, kAfterEndTagName),
    On(kAfterEndTagName, {kGt}, kEndTag, kContent),
    On(kAfterEndTagName, {kSpace}, kNothing, kAfterEndTagName),
    On(kStartTagName, kNameClasses, kAppendName, kStartTagName),
    On(kStartTagName, {kSpace}, kOpenElement, kInStartTag),
    On(kStartTagName, {kGt}, kOpenElementEndStartTag, kContent),
    On(kStartTagName, {kSlash}, kOpenElementCloseAtOnce, kAfterSlash),
    On(kAfterSlash, {kGt}, kNothing, kContent),
    On(kAfterSlash, {kSpace}, kNothing, kAfterSlash),
    On(kInStartTag, {kSpace}, kNothing, kInStartTag),
    On(kInStartTag, {kLetter}, kAppendName, kAttributeName),
    On(kInStartTag, {kGt}, kEndStartTag, kContent),
    On(kInStartTag, {kSlash}, kEndStartTagCloseAtOnce, kAfterSlash),
    On(kAttributeName, kNameClasses, kAppendName, kAttributeName),
    On(kAttributeName, {kEquals}, kNothing, kAfterEquals),
    On(kAttributeName, {kSpace}, kNothing, kAfterAttributeName),
    On(kAfterAttributeName, {kEquals}, kNothing, kAfterEquals),
    On(kAfterAttributeName, {kSpace}, kNothing, kAfterAttributeName),
    On(kAfterEquals, {kSpace}, kNothing, kAfterEquals),
    On(kAfterEquals, {kApostrophe, kQuote}, kRememberQuote, kAttributeValue),
    On(kAttributeValue, {kAmp}, kNothing, kValueAmp),
    On(kAttributeValue, {kApostrophe, kQuote}, kQuoteInValue, kAttributeValue),
    Otherwise(kAttributeValue, kAppendValue, kAttributeValue),
    On(kValueAmp, {kHash}, kNothing, kValueCharRef),
    On(kValueAmp, {kLetter}, kAppendReference, kValueEntityName),
    On(kValueEntityName, {kSemicolon}, kResolveEntityInValue, kAttributeValue),
    On(kValueEntityName, {kDigit, kLetter}, kAppendReference, kValueEntityName),
    On(kValueCharRef, {kSemicolon}, kResolveCharRefInValue, kAttributeValue),
    On(kValueCharRef, {kDigit, kLetter}, kAppendReference, kValueCharRef),
};

constexpr Table MakeTable() {
  Table table{};
  std::array<std::array<bool, kClassCount>, kStateCount> given{};
  for (auto& row : table) {
    for (auto& cell : row) cell = {kSyntaxError, kStopped};
  }
  for (const Rule& rule : kRules) {
    for (int c = 0; c < kClassCount; ++c) {
      bool listed = false;
      for (int i = 0; i < rule.classCount; ++i) listed = listed || rule.classes[i] == c;
      if (rule.classCount == 0 ? given[rule.state][c] : !listed) continue;
      table[rule.state][c] = {rule.action, rule.next};
      given[rule.state][c] = true;
    }
  }
  return table;
}

constexpr Table kTable = MakeTable();

bool SetError(QelXmlParser* parser, const char* message, const char* first, const char* second, const char* third) {
  QelString* text = &parser->errorText;
  QelStringAssignCStr(text, "XML: ");
  for (const char* part : {message, first, second, third}) {
    if (part != nullptr) QelStringAppendCStr(text, part);
  }
  return false;
}

// A handler that answered false: "Semantic error" unless it wrote a reason.
bool HandlerRefused(QelXmlParser* parser) {
  if (QelStringIsEmpty(&parser->errorText)) SetError(parser, "Semantic error", nullptr, nullptr, nullptr);
  return false;
}

// Inside an element skipped beyond the depth limit no handler is called.
bool Skipping(const QelXmlParser* parser) { return parser->skippedDepth != 0; }

bool DeliverText(QelXmlParser* parser) {
  bool accepted = parser->characterDataHandler == nullptr || Skipping(parser) ||
                  parser->characterDataHandler(parser, &parser->characterData);
  QelStringClear(&parser->characterData);
  return accepted || HandlerRefused(parser);
}

bool AppendText(QelXmlParser* parser, char byte) {
  const bool delivered = parser->characterData.length < kTextChunk || DeliverText(parser);
  if (QelStringAppendChar(&parser->characterData, byte) == nullptr) {
    return Fail(parser, "Unable to add content possibly due to memory exhaustion");
  }
  return delivered;
}

// Bytes beyond the limit are dropped without error.
bool AppendLimited(QelXmlParser* parser, QelString* buffer, QelSizeT limit, const char* bytes, QelSizeT count,
                   const char* message) {
  if (buffer->length >= limit) return true;
  if (count > limit - buffer->length) count = limit - buffer->length;
  return QelStringAppendCStrLen(buffer, bytes, count) != nullptr || Fail(parser, message);
}

bool AppendLimited(QelXmlParser* parser, QelString* buffer, QelSizeT limit, char byte, const char* message) {
  return AppendLimited(parser, buffer, limit, &byte, 1, message);
}

bool AppendName(QelXmlParser* parser, char byte) {
  return AppendLimited(parser, &parser->name, kNameLimit, byte, "Maximum name length exceeded");
}

bool AppendReference(QelXmlParser* parser, char byte) {
  return AppendLimited(parser, &parser->referenceName, kReferenceNameLimit, byte,
                       "Maximum reference name length exceeded");
}

bool AppendValue(QelXmlParser* parser, char byte, const char* message = "Maximum attribute value length exceeded") {
  return AppendLimited(parser, &parser->attributeValue, kValueLimit, byte, message);
}

bool AppendComment(QelXmlParser* parser, const char* bytes, QelSizeT count) {
  return AppendLimited(parser, &parser->comment, kValueLimit, bytes, count, "Maximum comment length exceeded");
}

bool AppendPi(QelXmlParser* parser, const char* bytes, QelSizeT count) {
  return AppendLimited(parser, &parser->processingInstruction, kValueLimit, bytes, count,
                       "Maximum processing instruction length exceeded");
}

// The open-element stack keeps closed names' storage in `spareNames`.
bool PushName(QelXmlParser* parser) {
  QelVector_QelString* stack = &parser->elementStack;
  QelVector_QelString* spares = &parser->spareNames;
  const QelSizeT depth = QelVector_QelStringSize(stack);
  if (stack->end == stack->capacityEnd && !QelVector_QelStringReserve(stack, depth * 2)) return false;
  if (spares->end != spares->begin) {
    QelString* spare = spares->end - 1;
    if (QelStringAssign(spare, &parser->name) == nullptr) return false;
    *stack->end++ = *spare;
    --spares->end;
    return true;
  }
  if (QelStringConstructCopy(stack->end, &parser->name) == nullptr) return false;
  ++stack->end;
  return true;
}

void PopName(QelXmlParser* parser) {
  QelVector_QelString* stack = &parser->elementStack;
  QelVector_QelString* spares = &parser->spareNames;
  if (stack->end == stack->begin) return;  // a handler reset the tokenizer
  if (spares->end == spares->capacityEnd) {
    QelVector_QelStringPopBack(stack);
    return;
  }
  *spares->end++ = *--stack->end;
}

const QelString* InnermostName(QelXmlParser* parser) {
  return parser->elementStack.end != parser->elementStack.begin ? parser->elementStack.end - 1 : nullptr;
}

// Beyond the depth limit the owner may have the element skipped: only the
// depth of the skipped elements is counted from then on.
bool OpenBeyondLimit(QelXmlParser* parser) {
  if (Skipping(parser)) {
    ++parser->skippedDepth;
    return true;
  }
  if (parser->depthLimitHandler == nullptr || !parser->depthLimitHandler(parser, &parser->name)) {
    return Fail(parser, "Maximum stack depth exceeded");
  }
  parser->skippedDepth = 1;
  return true;
}

bool OpenElement(QelXmlParser* parser) {
  QelStringClear(&parser->attributeNames);
  if (Skipping(parser) || QelVector_QelStringSize(&parser->elementStack) >= kMaxDepth) {
    const bool ok = OpenBeyondLimit(parser);
    QelStringClear(&parser->name);
    return ok;
  }
  if (!PushName(parser)) {
    QelStringClear(&parser->name);
    return Fail(parser, "Unable to add content possibly due to memory exhaustion");
  }
  const QelString* name = InnermostName(parser);
  const bool accepted = parser->startElementHandler == nullptr || parser->startElementHandler(parser, name);
  QelStringClear(&parser->name);
  return accepted || HandlerRefused(parser);
}

bool EndStartTag(QelXmlParser* parser, bool closeAtOnce) {
  if (Skipping(parser)) {
    if (closeAtOnce) --parser->skippedDepth;
    return true;
  }
  const QelString* name = InnermostName(parser);
  if (name == nullptr) return true;
  if (parser->endOfStartTagHandler != nullptr && !parser->endOfStartTagHandler(parser, name)) {
    return HandlerRefused(parser);
  }
  if (!closeAtOnce) return true;
  name = InnermostName(parser);
  if (name == nullptr) return true;
  if (parser->endElementHandler != nullptr && !parser->endElementHandler(parser, name)) return HandlerRefused(parser);
  PopName(parser);
  return true;
}

bool EndTag(QelXmlParser* parser) {
  const QelString* open = InnermostName(parser);
  bool ok;
  if (Skipping(parser)) {
    --parser->skippedDepth;
    ok = true;
  } else if (open == nullptr) {
    ok = Fail(parser, "No End-Tag expected, but found End-Tag ", QelStringCStr(&parser->name));
  } else if (!QelStringEqual(open, &parser->name)) {
    ok = Fail(parser, "Expecting End-Tag ", QelStringCStr(open), ", but found End-Tag ", QelStringCStr(&parser->name));
  } else {
    ok = parser->endElementHandler == nullptr || parser->endElementHandler(parser, &parser->name) ||
         HandlerRefused(parser);
    if (ok) PopName(parser);
  }
  QelStringClear(&parser->name);
  return ok;
}

// The character of a predefined entity, or 0.
char PredefinedEntity(const QelString* name) {
  static constexpr struct {
    const char* name;
    char character;
  } kEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}, {"quot", '"'}};
  for (const auto& entity : kEntities) {
    if (QelStringEqualCStr(name, entity.name)) return entity.character;
  }
  return '\0';
}

bool UnknownEntity(QelXmlParser* parser) {
  if (parser->entityReferenceHandler != nullptr &&
      parser->entityReferenceHandler(parser, &parser->referenceName, parser->owner)) {
    return Fail(parser, "Entity reference replacement not supported");
  }
  return Fail(parser, "Unknown entity reference ", QelStringCStr(&parser->referenceName));
}

bool ResolveEntity(QelXmlParser* parser, bool inValue) {
  const char character = PredefinedEntity(&parser->referenceName);
  bool ok;
  if (character == '\0') {
    ok = UnknownEntity(parser);
  } else {
    ok = inValue ? AppendValue(parser, character, "Maximum attribute length exceeded") : AppendText(parser, character);
  }
  QelStringClear(&parser->referenceName);
  return ok;
}

// UTF-8 of a code point up to 0x10FFFF (surrogates like any other value);
// the byte count.
int EncodeUtf8(long value, char* bytes) {
  const auto v = static_cast<unsigned long>(value);
  if (v < 0x80) {
    bytes[0] = static_cast<char>(v);
    return 1;
  }
  if (v < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | v >> 6);
    bytes[1] = static_cast<char>(0x80 | (v & 0x3F));
    return 2;
  }
  if (v < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | v >> 12);
    bytes[1] = static_cast<char>(0x80 | (v >> 6 & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (v & 0x3F));
    return 3;
  }
  bytes[0] = static_cast<char>(0xF0 | v >> 18);
  bytes[1] = static_cast<char>(0x80 | (v >> 12 & 0x3F));
  bytes[2] = static_cast<char>(0x80 | (v >> 6 & 0x3F));
  bytes[3] = static_cast<char>(0x80 | (v & 0x3F));
  return 4;
}

// The reference name holds the digits of "&#...;" (only digits and letters
// reach it) and gets its ';' here; "x" marks hexadecimal.
bool ResolveCharRef(QelXmlParser* parser, bool inValue) {
  QelString* name = &parser->referenceName;
  bool ok = AppendReference(parser, ';');
  if (ok) {
    const char* text = QelStringCStr(name);
    const bool hex = text[0] == 'x';
    const char* digits = hex ? text + 1 : text;
    char* end = nullptr;
    const long value = std::strtol(digits, &end, hex ? 16 : 10);
    if (*end != ';' || value > kMaxCodePoint) {
      ok = Fail(parser, "Invalid Character Reference");
    } else if (value != 0) {
      char bytes[4];
      const int count = EncodeUtf8(value, bytes);
      for (int i = 0; ok && i < count; ++i) ok = inValue ? AppendValue(parser, bytes[i]) : AppendText(parser, bytes[i]);
    }
  }
  QelStringClear(name);
  return ok;
}

bool EndPi(QelXmlParser* parser) {
  QelString* pi = &parser->processingInstruction;
  const QelSizeT split = QelStringFindFirstOfChars(pi, 0, " \t\n", 3);
  bool ok = true;
  if (split == QEL_STRING_NOT_FOUND) {
    ok = Fail(parser, "Invalid Processing Instruction");
  } else if (!(split == 3 && std::memcmp(QelStringCStr(pi), "xml", 3) == 0) &&
             parser->processingInstructionHandler != nullptr && !Skipping(parser)) {
    QelString target;
    QelString data;
    QelAllocator* allocator = pi->allocator;
    if (QelStringConstructCStrLen(&target, QelStringCStr(pi), split, allocator) == nullptr) {
      ok = Fail(parser, "Unable to add content possibly due to memory exhaustion");
    } else {
      if (QelStringConstructCStrLen(&data, QelStringCStr(pi) + split + 1, pi->length - split - 1, allocator) ==
          nullptr) {
        ok = Fail(parser, "Unable to add content possibly due to memory exhaustion");
      } else {
        ok = parser->processingInstructionHandler(parser, &target, &data) ||
             Fail(parser, "Invalid Processing Instruction");
        QelStringDestruct(&data);
      }
      QelStringDestruct(&target);
    }
  }
  QelStringClear(pi);
  return ok;
}

bool EndComment(QelXmlParser* parser) {
  const bool accepted =
      parser->commentHandler == nullptr || Skipping(parser) || parser->commentHandler(parser, &parser->comment);
  QelStringClear(&parser->comment);
  return accepted || HandlerRefused(parser);
}

bool CheckCdata(QelXmlParser* parser) {
  const bool cdata = QelStringEqualCStr(&parser->name, "CDATA");
  QelStringClear(&parser->name);
  return cdata || Fail(parser, "Syntax Error");
}

// A start tag names each attribute once. The names seen so far are kept as
// " a b c ", so that one is found whole by the blanks around it. A name cut
// at the name limit cannot be told from another it was cut alike with, and
// is not compared.
bool NoteAttributeName(QelXmlParser* parser) {
  const QelString* name = &parser->name;
  if (name->length >= kNameLimit) return true;
  QelString* names = &parser->attributeNames;
  const std::string_view seen(QelStringCStr(names), names->length);
  const std::string_view wanted(QelStringCStr(name), name->length);
  for (QelSizeT at = seen.find(wanted); at != std::string_view::npos; at = seen.find(wanted, at + 1)) {
    if (seen[at - 1] == ' ' && seen[at + wanted.size()] == ' ') return Fail(parser, "Duplicate attribute");
  }
  if (names->length + wanted.size() + 2 > kValueLimit) return Fail(parser, "Maximum attribute names length exceeded");
  const bool kept = (names->length != 0 || QelStringAppendCStrLen(names, " ", 1) != nullptr) &&
                    QelStringAppendCStrLen(names, wanted.data(), wanted.size()) != nullptr &&
                    QelStringAppendCStrLen(names, " ", 1) != nullptr;
  return kept || Fail(parser, "Unable to add content possibly due to memory exhaustion");
}

bool QuoteInValue(QelXmlParser* parser, char byte, QelUint8* next) {
  if (byte != parser->quote) return AppendValue(parser, byte);
  *next = kInStartTag;
  if (!NoteAttributeName(parser)) return false;
  const bool accepted = parser->attributeHandler == nullptr || Skipping(parser) ||
                        parser->attributeHandler(parser, &parser->name, &parser->attributeValue);
  QelStringClear(&parser->name);
  QelStringClear(&parser->attributeValue);
  return accepted || HandlerRefused(parser);
}

bool Act(QelXmlParser* parser, Action action, char byte, QelUint8* next) {
  switch (action) {
    case kSyntaxError: return Fail(parser, "Syntax error");
    case kNothing: return true;
    case kDeliverText: return DeliverText(parser);
    case kAppendText: return AppendText(parser, byte);
    case kAppendReference: return AppendReference(parser, byte);
    case kResolveEntityInText: return ResolveEntity(parser, false);
    case kResolveCharRefInText: return ResolveCharRef(parser, false);
    case kAppendPi: return AppendPi(parser, &byte, 1);
    case kAppendPiQuestion: return AppendPi(parser, "?", 1);
    case kAppendPiQuestionAndByte: return AppendPi(parser, "?", 1) && AppendPi(parser, &byte, 1);
    case kEndPi: return EndPi(parser);
    case kAppendName: return AppendName(parser, byte);
    case kCheckCdata: return CheckCdata(parser);
    case kAppendBracketAndByteText: return AppendText(parser, ']') && AppendText(parser, byte);
    case kAppendBracketText: return AppendText(parser, ']');
    case kAppendBracketsAndByteText:
      return AppendText(parser, ']') && AppendText(parser, ']') && AppendText(parser, byte);
    case kAppendComment: return AppendComment(parser, &byte, 1);
    case kAppendDashAndByteComment: return AppendComment(parser, "-", 1) && AppendComment(parser, &byte, 1);
    case kEndComment: return EndComment(parser);
    case kAppendDashComment: return AppendComment(parser, "-", 1);
    case kAppendDashesAndByteComment: return AppendComment(parser, "--", 2) && AppendComment(parser, &byte, 1);
    case kEndTag: return EndTag(parser);
    case kOpenElement: return OpenElement(parser);
    case kOpenElementEndStartTag: return OpenElement(parser) && EndStartTag(parser, false);
    case kOpenElementCloseAtOnce: return OpenElement(parser) && EndStartTag(parser, true);
    case kEndStartTag: return EndStartTag(parser, false);
    case kEndStartTagCloseAtOnce: return EndStartTag(parser, true);
    case kRememberQuote: parser->quote = byte; return true;
    case kQuoteInValue: return QuoteInValue(parser, byte, next);
    case kAppendValue: return AppendValue(parser, byte);
    case kResolveEntityInValue: return ResolveEntity(parser, true);
    case kResolveCharRefInValue: return ResolveCharRef(parser, true);
  }
  return Fail(parser, "Syntax error");
}

// How a run treats a byte: taken (one column), a line feed or a tab (taken,
// counted as such), or left to Step.
enum RunKind : QelUint8 { kTake, kTakeLineFeed, kTakeTab, kStop };

using RunTable = std::array<QelUint8, 256>;

constexpr RunTable MakeRunTable(const char* stops, bool namesOnly) {
  RunTable table{};
  for (int c = 0; c < 256; ++c) {
    const QelUint8 cls = kClasses[c];
    const bool nameCharacter = cls == kDash || cls == kColon || cls == kDot || cls == kDigit || cls == kLetter;
    table[c] = namesOnly ? (nameCharacter ? kTake : kStop) : kTake;
  }
  if (!namesOnly) {
    table['\n'] = kTakeLineFeed;
    table['\t'] = kTakeTab;
    for (const char* s = stops; *s != '\0'; ++s) table[static_cast<unsigned char>(*s)] = kStop;
  }
  return table;
}

constexpr RunTable kTextRun = MakeRunTable("<&", false);
constexpr RunTable kValueRun = MakeRunTable("&'\"", false);
constexpr RunTable kCommentRun = MakeRunTable("-", false);
constexpr RunTable kCdataRun = MakeRunTable("]", false);
constexpr RunTable kPiRun = MakeRunTable("?", false);
constexpr RunTable kNameRun = MakeRunTable("", true);

// Scans [cursor, limit) while the table takes the bytes, counting lines and
// columns as Step would.
const char* Scan(QelXmlParser* parser, const RunTable& table, const char* cursor, const char* limit) {
  QelUint line = parser->line;
  QelUint column = parser->column;
  const QelUint tab = parser->tabWidth;
  const char* p = cursor;
  for (; p != limit; ++p) {
    const QelUint8 kind = table[static_cast<unsigned char>(*p)];
    if (kind == kTake) {
      ++column;
    } else if (kind == kTakeLineFeed) {
      ++line;
      column = 1;
    } else if (kind == kTakeTab) {
      column += tab;
    } else {
      break;
    }
  }
  parser->line = line;
  parser->column = column;
  return p;
}

#if defined(__SSE2__)
// Set bits of a 16-bit mask, without relying on a population-count
// instruction the baseline processor may lack.
inline QelUint CountBits16(unsigned mask) {
  mask = mask - ((mask >> 1) & 0x5555u);
  mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
  mask = (mask + (mask >> 4)) & 0x0F0Fu;
  return (mask + (mask >> 8)) & 0x1Fu;
}

// Scan for runs that stop only at the given bytes: sixteen bytes are looked
// at together, and line feeds and tabs among those taken are counted from
// the block's masks. The table scan finishes the last partial block.
template <char... kStops>
const char* ScanUntil(QelXmlParser* parser, const RunTable& table, const char* cursor, const char* limit) {
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i tabulator = _mm_set1_epi8('\t');
  QelUint line = parser->line;
  QelUint column = parser->column;
  const QelUint tab = parser->tabWidth;
  const char* p = cursor;
  while (limit - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned stops =
        static_cast<unsigned>(_mm_movemask_epi8((_mm_cmpeq_epi8(block, _mm_set1_epi8(kStops)) | ...)));
    // The bytes taken: those before the first stop.
    const QelUint count = stops != 0 ? static_cast<QelUint>(__builtin_ctz(stops)) : 16;
    const unsigned taken = (1u << count) - 1;
    const unsigned feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lineFeed))) & taken;
    unsigned tabs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, tabulator))) & taken;
    if ((feeds | tabs) == 0) {
      column += count;
    } else {
      unsigned counted = taken;
      if (feeds != 0) {
        line += CountBits16(feeds);
        column = 1;
        const unsigned afterLastFeed = ~((2u << (31 - __builtin_clz(feeds))) - 1);
        counted &= afterLastFeed;
        tabs &= afterLastFeed;
      }
      const QelUint tabCount = CountBits16(tabs);
      column += CountBits16(counted) - tabCount + tabCount * tab;
    }
    if (stops != 0) {
      parser->line = line;
      parser->column = column;
      return p + count;
    }
    p += 16;
  }
  parser->line = line;
  parser->column = column;
  return Scan(parser, table, p, limit);
}
#else
template <char... kStops>
const char* ScanUntil(QelXmlParser* parser, const RunTable& table, const char* cursor, const char* limit) {
  return Scan(parser, table, cursor, limit);
}
#endif

// Character data up to the next delivery point: a chunk that is full is
// delivered by Step when its next byte arrives.
using Scanner = const char* (*)(QelXmlParser* parser, const RunTable& table, const char* cursor, const char* limit);

const char* RunText(QelXmlParser* parser, const RunTable& table, Scanner scan, const char* cursor, const char* end,
                    bool* ok) {
  QelString* text = &parser->characterData;
  if (text->length >= kTextChunk) return cursor;
  const QelSizeT room = kTextChunk - text->length;
  const char* limit = static_cast<QelSizeT>(end - cursor) > room ? cursor + room : end;
  const char* stop = scan(parser, table, cursor, limit);
  if (stop != cursor && QelStringAppendCStrLen(text, cursor, static_cast<QelSizeT>(stop - cursor)) == nullptr) {
    *ok = Fail(parser, "Unable to add content possibly due to memory exhaustion");
  }
  return stop;
}

template <class Append>
const char* RunLimited(QelXmlParser* parser, const RunTable& table, Scanner scan, const char* cursor, const char* end,
                       bool* ok, Append append) {
  const char* stop = scan(parser, table, cursor, end);
  if (stop != cursor) *ok = append(cursor, static_cast<QelSizeT>(stop - cursor));
  return stop;
}

}  // namespace

bool Fail(QelXmlParser* parser, const char* message, const char* first, const char* second, const char* third) {
  SetError(parser, message, first, second, third);
  parser->state = kStopped;
  return false;
}

bool Step(QelXmlParser* parser, char byte) {
  if (byte == '\n') {
    ++parser->line;
    parser->column = 1;
  } else if (byte == '\t') {
    parser->column += parser->tabWidth;
  } else {
    ++parser->column;
  }
  const Transition transition = kTable[parser->state][kClasses[static_cast<unsigned char>(byte)]];
  QelUint8 next = transition.next;
  if (!Act(parser, static_cast<Action>(transition.action), byte, &next)) {
    parser->state = kStopped;
    return false;
  }
  parser->state = next;
  return true;
}

const char* Run(QelXmlParser* parser, const char* cursor, const char* end, bool* ok) {
  *ok = true;
  switch (parser->state) {
    case kContent: return RunText(parser, kTextRun, ScanUntil<'<', '&'>, cursor, end, ok);
    case kCdata: return RunText(parser, kCdataRun, ScanUntil<']'>, cursor, end, ok);
    case kAttributeValue:
      return RunLimited(parser, kValueRun, ScanUntil<'&', '\'', '"'>, cursor, end, ok,
                        [parser](const char* bytes, QelSizeT count) {
                          return AppendLimited(parser, &parser->attributeValue, kValueLimit, bytes, count,
                                               "Maximum attribute value length exceeded");
                        });
    case kStartTagName:
    case kEndTagName:
    case kAttributeName:
      return RunLimited(parser, kNameRun, Scan, cursor, end, ok, [parser](const char* bytes, QelSizeT count) {
        return AppendLimited(parser, &parser->name, kNameLimit, bytes, count, "Maximum name length exceeded");
      });
    case kComment:
      return RunLimited(parser, kCommentRun, ScanUntil<'-'>, cursor, end, ok,
                        [parser](const char* bytes, QelSizeT count) { return AppendComment(parser, bytes, count); });
    case kPi:
      return RunLimited(parser, kPiRun, ScanUntil<'?'>, cursor, end, ok,
                        [parser](const char* bytes, QelSizeT count) { return AppendPi(parser, bytes, count); });
    default: return cursor;
  }
}

}  // namespace qel::xml
