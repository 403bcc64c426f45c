// The recursive-descent JSON parser. Objects and arrays are read with the
// lenient member and item rules of the system's pages (a trailing comma is
// accepted); values are moved into their containers, not copied.
#include "Json/QelJsonParser.h"
#include "Json/Private/QelJsonPrivate.h"

#include "Os/QelLog.h"
#include "Os/QelUtf.h"

#include <cstring>

// Logs the failure where it was found and evaluates to null; the enclosing
// steps then fail without logging again. The function name is the step's.
#define QEL_JSON_PARSE_FAILED(position) \
  (QEL_LOG(QEL_LOGLEVEL_Warning, qel::json::LogCategory(), "Parser Failed at %s", (position)), nullptr)

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

const char* SkipSpace(const char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

// The bytes that end a run of plain string bytes: the quote, the backslash
// and the terminator.
struct StringStops {
  bool stop[256] = {};
  constexpr StringStops() {
    stop[static_cast<unsigned char>('"')] = true;
    stop[static_cast<unsigned char>('\\')] = true;
    stop[0] = true;
  }
};
constexpr StringStops kStringStops;

const char* SkipPlainBytes(const char* p) {
  while (!kStringStops.stop[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// The length of the raw text from p to the closing quote (or the end of the
// text), escapes counted as written: room enough for the decoded bytes.
QelSizeT RawLength(const char* p) {
  const char* start = p;
  for (p = SkipPlainBytes(p); *p == '\\'; p = SkipPlainBytes(p)) p += p[1] != '\0' ? 2 : 1;
  return static_cast<QelSizeT>(p - start);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hexadecimal digits at p, or -1.
QelInt HexQuad(const char* p) {
  QelInt code = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = HexDigit(p[i]);
    if (digit < 0) return -1;
    code = code << 4 | digit;
  }
  return code;
}

constexpr bool IsHighSurrogate(QelInt code) { return code >= 0xD800 && code <= 0xDBFF; }
constexpr bool IsLowSurrogate(QelInt code) { return code >= 0xDC00 && code <= 0xDFFF; }

// The low half of a surrogate pair when the escape at p ("\\uXXXX") holds
// one, else -1.
QelInt LowSurrogateEscape(const char* p) {
  if (p[0] != '\\' || p[1] != 'u') return -1;
  const QelInt code = HexQuad(p + 2);
  return IsLowSurrogate(code) ? code : -1;
}

QelBool AppendUtf8(QelString* string, QelInt code) {
  char bytes[4];
  const QelSizeT count = QelUtf8EncodeCodePoint(code, bytes, sizeof bytes);
  return QelStringAppendCStrLen(string, bytes, count) != nullptr;
}

char SimpleEscape(char c) {
  switch (c) {
    case '"': return '"';
    case '/': return '/';
    case '\\': return '\\';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return '\0';
  }
}

// A literal must stand where the value begins.
const char* ReadLiteral(QelJson* value, const char* p, const char* word, QelJsonType type, QelAllocator* allocator) {
  qel::json::MakeNull(value, allocator);
  const QelSizeT length = std::strlen(word);
  if (std::strncmp(p, word, length) != 0) return nullptr;
  value->type = type;
  return p + length;
}

}  // namespace

namespace {

// A string value: escaped strings are decoded straight into the value's own
// text, the others copied once from the source.
const char* ReadStringValue(QelJsonParser* parser, QelJson* value, const char* position) {
  QelAllocator* allocator = parser->allocator;
  auto* text = static_cast<QelString*>(QelAllocatorAllocate(allocator, sizeof(QelString)));
  if (text == nullptr) return nullptr;
  QelStringConstructDefault(text, allocator);
  const char* bytes;
  QelSizeT length;
  const char* next = QelJsonParserConstructString(parser, text, &bytes, &length, position);
  if (next != nullptr && bytes != QelStringCStr(text) && QelStringAssignCStrLen(text, bytes, length) == nullptr) {
    next = nullptr;
  }
  if (next == nullptr) {
    QelStringDestruct(text);
    QelAllocatorDeallocate(allocator, text, sizeof(QelString));
    return nullptr;
  }
  value->type = QEL_JSONTYPE_String;
  value->payload = text;
  return next;
}

}  // namespace

const char* QelJsonParserConstructString(QelJsonParser* parser, QelString* decoded, const char** bytes,
                                         QelSizeT* length, const char* position) {
  (void)parser;  // every step takes the parser; reading a string needs only `decoded`
  const char* p = SkipPlainBytes(position);
  if (*p == '"') {
    *bytes = position;
    *length = static_cast<QelSizeT>(p - position);
    return p + 1;
  }
  // Decoded bytes are never more than the raw ones: one reservation, then
  // every append fits.
  QelStringClear(decoded);
  if (!QelStringReserve(decoded, static_cast<QelSizeT>(p - position) + RawLength(p)) ||
      QelStringAppendCStrLen(decoded, position, static_cast<QelSizeT>(p - position)) == nullptr) {
    return nullptr;
  }
  while (*p != '"') {
    if (*p == '\0') return QEL_JSON_PARSE_FAILED(p);
    if (*p != '\\') {
      const char* run = p;
      p = SkipPlainBytes(p);
      if (QelStringAppendCStrLen(decoded, run, static_cast<QelSizeT>(p - run)) == nullptr) return nullptr;
      continue;
    }
    ++p;
    if (*p == 'u') {
      // p + 1: the four digits. A high surrogate counts only together with
      // the low one escaped right after it; either half alone fails.
      for (int i = 1; i <= 4; ++i) {
        if (HexDigit(p[i]) < 0) return QEL_JSON_PARSE_FAILED(p + i);
      }
      QelInt code = HexQuad(p + 1);
      const char* next = p + 5;
      if (IsHighSurrogate(code)) {
        const QelInt low = LowSurrogateEscape(next);
        if (low < 0) return QEL_JSON_PARSE_FAILED(p + 1);
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        next += 6;
      } else if (IsLowSurrogate(code)) {
        return QEL_JSON_PARSE_FAILED(p + 1);
      }
      if (code != 0 && !AppendUtf8(decoded, code)) return nullptr;
      p = next;
      continue;
    }
    const char byte = SimpleEscape(*p);
    if (byte == '\0') return QEL_JSON_PARSE_FAILED(p);
    if (QelStringAppendChar(decoded, byte) == nullptr) return nullptr;
    ++p;
  }
  *bytes = QelStringCStr(decoded);
  *length = decoded->length;
  return p + 1;
}

const char* QelJsonParserConstructValue(QelJsonParser* parser, QelJson* value, const char* position) {
  QelAllocator* allocator = parser->allocator;
  qel::json::MakeNull(value, allocator);
  const char* p = SkipSpace(position);
  switch (*p) {
    case '\0': return nullptr;
    case '"': return ReadStringValue(parser, value, p + 1);
    case '[':
    case '{': {
      if (parser->depth >= QEL_JSON_MAX_DEPTH) return QEL_JSON_PARSE_FAILED(p);
      ++parser->depth;
      const char* next = *p == '[' ? QelJsonParserConstructArray(parser, value, p + 1)
                                   : QelJsonParserConstructObject(parser, value, p + 1);
      --parser->depth;
      return next;
    }
    case 't':
    case 'f':
    case 'n': {
      const char* next = *p == 't'   ? ReadLiteral(value, p, "true", QEL_JSONTYPE_True, allocator)
                         : *p == 'f' ? ReadLiteral(value, p, "false", QEL_JSONTYPE_False, allocator)
                                     : ReadLiteral(value, p, "null", QEL_JSONTYPE_Null, allocator);
      return next != nullptr ? next : QEL_JSON_PARSE_FAILED(p);
    }
    default: {
      const QelSizeT length = qel::json::NumberPrefixLength(p);
      if (length == 0) return QEL_JSON_PARSE_FAILED(p);
      return qel::json::ConstructText(value, QEL_JSONTYPE_Number, p, length, allocator) != nullptr ? p + length
                                                                                                   : nullptr;
    }
  }
}

const char* QelJsonParserConstructObject(QelJsonParser* parser, QelJson* value, const char* position) {
  if (QelJsonConstructObject(value, parser->allocator) == nullptr) return nullptr;
  const char* p = position;
  if (*p == '}') return p + 1;

  // The pending member: its name (inside the text, or in `escapedName` when
  // it had escapes) and its value.
  QelString escapedName;
  QelStringConstructDefault(&escapedName, parser->allocator);
  const char* name = nullptr;
  QelSizeT nameLength = 0;
  bool hasName = false;
  bool hasValue = false;
  QelJson member;
  const char* end = nullptr;
  while (p != nullptr) {
    p = SkipSpace(p);
    const char c = *p;
    if (c == '"') {
      if (hasName) {
        p = QEL_JSON_PARSE_FAILED(p);
      } else {
        p = QelJsonParserConstructString(parser, &escapedName, &name, &nameLength, p + 1);
        hasName = p != nullptr;
      }
    } else if (c == ':') {
      if (!hasName || hasValue) {
        p = QEL_JSON_PARSE_FAILED(p);
      } else {
        p = QelJsonParserConstructValue(parser, &member, p + 1);
        hasValue = p != nullptr;
      }
    } else if (c == ',' || c == '}') {
      if (hasName != hasValue || (c == ',' && !hasName)) {
        p = QEL_JSON_PARSE_FAILED(p);
      } else {
        if (hasValue) {
          hasName = hasValue = false;
          if (!qel::json::ObjectSetMoved(value, name, nameLength, &member)) break;
        }
        if (c == '}') {
          end = p + 1;
          break;
        }
        ++p;
      }
    } else {
      p = QEL_JSON_PARSE_FAILED(p);
    }
  }
  if (hasValue) QelJsonDestruct(&member);
  QelStringDestruct(&escapedName);
  if (end == nullptr) QelJsonDestruct(value);
  return end;
}

const char* QelJsonParserConstructArray(QelJsonParser* parser, QelJson* value, const char* position) {
  if (QelJsonConstructArray(value, parser->allocator) == nullptr) return nullptr;
  const char* p = position;
  if (*p == ']') return p + 1;

  bool hasItem = false;
  QelJson item;
  const char* end = nullptr;
  while (p != nullptr) {
    p = SkipSpace(p);
    const char c = *p;
    if (c == ',' || c == ']') {
      if (c == ',' && !hasItem) {
        p = QEL_JSON_PARSE_FAILED(p);
        continue;
      }
      if (hasItem) {
        hasItem = false;
        if (!qel::json::ArrayAppendMoved(value, &item)) break;
      }
      if (c == ']') {
        end = p + 1;
        break;
      }
      ++p;
    } else if (c == '\0' || hasItem) {
      p = QEL_JSON_PARSE_FAILED(p);
    } else {
      p = QelJsonParserConstructValue(parser, &item, p);
      hasItem = p != nullptr;
    }
  }
  if (hasItem) QelJsonDestruct(&item);
  if (end == nullptr) QelJsonDestruct(value);
  return end;
}

const char* QelJsonParserConstructFromString(QelJson* value, const char* text, QelAllocator* allocator) {
  qel::json::MakeNull(value, allocator);
  const char* p = SkipSpace(text);
  if (*p != '{' && *p != '[') return QEL_JSON_PARSE_FAILED(p);
  QelJsonParser parser{allocator, 1};
  return *p == '{' ? QelJsonParserConstructObject(&parser, value, p + 1)
                   : QelJsonParserConstructArray(&parser, value, p + 1);
}

QelJson* QelJsonConstruct(QelJson* value, const char* text, QelAllocator* allocator) {
  return QelJsonParserConstructFromString(value, text != nullptr ? text : "", allocator) != nullptr ? value : nullptr;
}

QelJson* QelJsonConstructFormat(QelJson* value, QelAllocator* allocator, const char* format, ...) {
  qel::json::MakeNull(value, allocator);
  QelString text;
  va_list arguments;
  va_start(arguments, format);
  const QelString* formatted = QelStringConstructVFormat(&text, format, arguments, allocator);
  va_end(arguments);
  if (formatted == nullptr) return nullptr;
  QelJson* parsed = QelJsonConstruct(value, QelStringCStr(&text), allocator);
  QelStringDestruct(&text);
  return parsed;
}
