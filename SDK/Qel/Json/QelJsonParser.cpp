// The recursive-descent JSON parser. Objects and arrays are read with the
// lenient member and item rules of the system's pages (a trailing comma is
// accepted); values are moved into their containers, not copied.
//
// A parse allocates little beyond the values' own blocks: an array's items
// wait on a stack the whole parse shares and move into storage of their
// final size when the array closes, and an object's members wait in a chain
// of their nodes and are placed when it closes, with the member table's
// buckets allocated once. Strings are scanned eight bytes at a time and
// copied (or decoded) once, straight into their value.
#include "Json/QelJsonParser.h"
#include "Json/Private/QelJsonPrivate.h"

#include "Os/QelLog.h"
#include "Os/QelUtf.h"

#include <cstring>

// Logs the failure where it was found and evaluates to null; the enclosing
// steps then fail without logging again. The function name is the step's.
#define QEL_JSON_PARSE_FAILED(position) \
  (QEL_LOG(QEL_LOGLEVEL_Warning, qel::json::LogCategory(), "Parser Failed at %s", (position)), nullptr)

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the string scan reads words as little-endian");

namespace {

using qel::json::MemberNode;

// The items of the arrays being read, the innermost array's last, in
// segments below 1 KiB that stay until the parse ends. A contiguous stack
// would be regrown in large blocks, and in glibc's malloc a large request
// first merges every small block it holds ready (malloc_consolidate), which
// costs more than the whole parse; small blocks come from its caches.
struct ItemSegment {
  static constexpr QelSizeT kItems = 41;
  ItemSegment* next;  // the segment above, once made
  QelJson items[kItems];
};
static_assert(sizeof(ItemSegment) < 1000);

class ItemStack {
 public:
  // Where an array's items begin.
  struct Mark {
    ItemSegment* segment;
    QelSizeT index;
    QelSizeT size;
  };

  explicit ItemStack(QelAllocator* allocator) : allocator_(allocator) { first_.next = nullptr; }
  ~ItemStack() {
    for (ItemSegment* segment = first_.next; segment != nullptr;) {
      ItemSegment* next = segment->next;
      QelAllocatorDeallocate(allocator_, segment, sizeof(ItemSegment));
      segment = next;
    }
  }
  ItemStack(const ItemStack&) = delete;
  ItemStack& operator=(const ItemStack&) = delete;

  Mark mark() const { return {top_, index_, size_}; }
  QelSizeT CountFrom(const Mark& mark) const { return size_ - mark.size; }

  // Takes the item over bit for bit; false when memory runs out.
  bool Push(const QelJson* item) {
    if (index_ == ItemSegment::kItems) {
      if (top_->next == nullptr) {
        if (sizeof(ItemSegment) > allocator_->maxSingleAllocation) return false;
        auto* segment = static_cast<ItemSegment*>(QelAllocatorAllocate(allocator_, sizeof(ItemSegment)));
        if (segment == nullptr) return false;
        segment->next = nullptr;
        top_->next = segment;
      }
      top_ = top_->next;
      index_ = 0;
    }
    top_->items[index_++] = *item;
    ++size_;
    return true;
  }

  // Takes the items from the mark up off the stack: moved in order to
  // `destination`, or destroyed when it is null.
  void Pop(const Mark& mark, QelJson* destination) {
    ItemSegment* segment = mark.segment;
    QelSizeT index = mark.index;
    for (QelSizeT left = size_ - mark.size; left != 0;) {
      if (index == ItemSegment::kItems) {
        segment = segment->next;
        index = 0;
      }
      const QelSizeT run = left < ItemSegment::kItems - index ? left : ItemSegment::kItems - index;
      if (destination != nullptr) {
        std::memcpy(static_cast<void*>(destination), segment->items + index, run * sizeof(QelJson));
        destination += run;
      } else {
        for (QelSizeT i = 0; i < run; ++i) QelJsonDestruct(&segment->items[index + i]);
      }
      index += run;
      left -= run;
    }
    top_ = mark.segment;
    index_ = mark.index;
    size_ = mark.size;
  }

 private:
  QelAllocator* allocator_;
  ItemSegment first_;
  ItemSegment* top_ = &first_;
  QelSizeT index_ = 0;  // of the next item in the top segment
  QelSizeT size_ = 0;
};

}  // namespace

struct QelJsonParser {
  QelJsonParser(QelAllocator* allocator, const char* end) : allocator(allocator), end(end), items(allocator) {
    QelStringConstructDefault(&names, allocator);
  }
  ~QelJsonParser() { QelStringDestruct(&names); }
  QelJsonParser(const QelJsonParser&) = delete;
  QelJsonParser& operator=(const QelJsonParser&) = delete;

  QelAllocator* allocator;
  const char* end;  // the text's terminator
  QelSizeT depth = 1;
  ItemStack items;
  QelString names;  // the decoded bytes of a name with escapes
};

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

// A mark in the high bit of each byte of the word that is a quote, a
// backslash or NUL; marks above the lowest one may be false.
QelUint64 StopMarks(QelUint64 word) {
  constexpr QelUint64 kOnes = 0x0101010101010101u;
  constexpr QelUint64 kHighs = 0x8080808080808080u;
  auto zeroBytes = [](QelUint64 v) { return (v - kOnes) & ~v & kHighs; };
  return zeroBytes(word) | zeroBytes(word ^ (kOnes * '"')) | zeroBytes(word ^ (kOnes * '\\'));
}

// The first quote, backslash or terminator from p on; `end` is the text's
// terminator, which no read goes beyond.
const char* SkipPlainBytes(const char* p, const char* end) {
  for (QelUint64 word; end - p >= 8; p += 8) {
    std::memcpy(&word, p, sizeof word);
    if (const QelUint64 marks = StopMarks(word)) return p + __builtin_ctzll(marks) / 8;
  }
  while (!kStringStops.stop[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// The length of the raw text from p to the closing quote (or the end of the
// text), escapes counted as written: room enough for the decoded bytes.
QelSizeT RawLength(const char* p, const char* end) {
  const char* start = p;
  for (p = SkipPlainBytes(p, end); *p == '\\'; p = SkipPlainBytes(p, end)) p += p[1] != '\0' ? 2 : 1;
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

// A literal must stand where the value begins. A mismatch stops the
// comparison, so nothing beyond the text's terminator is read.
const char* ReadLiteral(QelJson* value, const char* p, const char* word, QelJsonType type) {
  QelSizeT i = 0;
  for (; word[i] != '\0'; ++i) {
    if (p[i] != word[i]) return nullptr;
  }
  value->type = type;
  return p + i;
}

// The room a string from `position` needs: its plain bytes up to `stop`,
// where a quote ends it at once, or everything up to the closing quote.
QelSizeT StringRoom(const char* position, const char* stop, const char* end) {
  const auto plain = static_cast<QelSizeT>(stop - position);
  return *stop == '"' ? plain : plain + RawLength(stop, end);
}

// A string value: its record and bytes are one block, filled by one copy or
// by decoding straight into it.
const char* ReadStringValue(QelJsonParser* parser, QelJson* value, const char* position) {
  const char* stop = SkipPlainBytes(position, parser->end);
  QelString* text = qel::json::AllocateText(StringRoom(position, stop, parser->end), parser->allocator);
  if (text == nullptr) return nullptr;
  const char* next;
  if (*stop == '"') {
    text->length = static_cast<QelSizeT>(stop - position);
    std::memcpy(text->buffer, position, text->length);
    next = stop + 1;
  } else {
    next = QelJsonParserConstructString(parser, text->buffer, &text->length, position);
    if (next == nullptr) {
      qel::json::FreeText(text);
      return nullptr;
    }
  }
  text->buffer[text->length] = '\0';
  qel::json::AdoptText(value, QEL_JSONTYPE_String, text);
  return next;
}

// A member name: its node is made as soon as the name is read, with the name
// in the same block.
const char* ReadName(QelJsonParser* parser, MemberNode** node, const char* position) {
  const char* stop = SkipPlainBytes(position, parser->end);
  const char* name = position;
  auto length = static_cast<QelSizeT>(stop - position);
  const char* next = stop + 1;
  if (*stop != '"') {
    const QelSizeT room = StringRoom(position, stop, parser->end);
    if (room > parser->names.capacity && !QelStringReserve(&parser->names, room)) return nullptr;
    next = QelJsonParserConstructString(parser, parser->names.buffer, &length, position);
    if (next == nullptr) return nullptr;
    name = parser->names.buffer;
  }
  *node = qel::json::NewMember(name, length, parser->allocator);
  return *node != nullptr ? next : nullptr;
}

}  // namespace

const char* QelJsonParserConstructString(QelJsonParser* parser, char* decoded, QelSizeT* length, const char* position) {
  char* out = decoded;
  const char* p = position;
  for (;;) {
    const char* run = p;
    p = SkipPlainBytes(p, parser->end);
    if (p != run) {
      std::memcpy(out, run, static_cast<QelSizeT>(p - run));
      out += p - run;
    }
    if (*p == '"') break;
    if (*p == '\0') return QEL_JSON_PARSE_FAILED(p);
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
      // At most four bytes, from at least six escaped ones.
      if (code != 0) out += QelUtf8EncodeCodePoint(code, out, 4);
      p = next;
      continue;
    }
    const char byte = SimpleEscape(*p);
    if (byte == '\0') return QEL_JSON_PARSE_FAILED(p);
    *out++ = byte;
    ++p;
  }
  *length = static_cast<QelSizeT>(out - decoded);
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
      const char* next = *p == 't'   ? ReadLiteral(value, p, "true", QEL_JSONTYPE_True)
                         : *p == 'f' ? ReadLiteral(value, p, "false", QEL_JSONTYPE_False)
                                     : ReadLiteral(value, p, "null", QEL_JSONTYPE_Null);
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
  QelAllocator* allocator = parser->allocator;
  qel::json::MakeNull(value, allocator);
  const char* p = position;
  if (*p == '}') return QelJsonConstructObject(value, allocator) != nullptr ? p + 1 : nullptr;

  // The members read so far, chained through their next links in the order
  // read, and the pending member: a node made for its name, and whether its
  // value has been read.
  MemberNode* chain = nullptr;
  MemberNode* last = nullptr;
  QelSizeT count = 0;
  MemberNode* pending = nullptr;
  bool hasValue = false;
  const char* end = nullptr;
  while (p != nullptr) {
    p = SkipSpace(p);
    const char c = *p;
    if (c == '"') {
      p = pending != nullptr ? QEL_JSON_PARSE_FAILED(p) : ReadName(parser, &pending, p + 1);
    } else if (c == ':') {
      if (pending == nullptr || hasValue) {
        p = QEL_JSON_PARSE_FAILED(p);
      } else {
        p = QelJsonParserConstructValue(parser, &pending->element.second, p + 1);
        hasValue = p != nullptr;
      }
    } else if (c == ',' || c == '}') {
      if ((pending != nullptr) != hasValue || (c == ',' && pending == nullptr)) {
        p = QEL_JSON_PARSE_FAILED(p);
      } else {
        if (hasValue) {
          pending->link.next = nullptr;
          if (last == nullptr) {
            chain = pending;
          } else {
            last->link.next = &pending->link;
          }
          last = pending;
          ++count;
          pending = nullptr;
          hasValue = false;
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
  if (pending != nullptr) qel::json::DeleteMember(pending, allocator);
  if (end == nullptr) {
    qel::json::DeleteChain(chain, allocator);
    return nullptr;
  }
  qel::json::Members* members = qel::json::BuildMembers(chain, count, allocator);
  if (members == nullptr) return nullptr;
  value->type = QEL_JSONTYPE_Object;
  value->payload = members;
  return end;
}

const char* QelJsonParserConstructArray(QelJsonParser* parser, QelJson* value, const char* position) {
  QelAllocator* allocator = parser->allocator;
  qel::json::MakeNull(value, allocator);
  const char* p = position;
  if (*p == ']') return QelJsonConstructArray(value, allocator) != nullptr ? p + 1 : nullptr;

  ItemStack& items = parser->items;
  const ItemStack::Mark base = items.mark();
  bool hasItem = false;
  const char* end = nullptr;
  while (p != nullptr) {
    p = SkipSpace(p);
    const char c = *p;
    if (c == ',' || c == ']') {
      if (c == ',' && !hasItem) {
        p = QEL_JSON_PARSE_FAILED(p);
        continue;
      }
      hasItem = false;
      if (c == ']') {
        end = p + 1;
        break;
      }
      ++p;
    } else if (c == '\0' || hasItem) {
      p = QEL_JSON_PARSE_FAILED(p);
    } else {
      // Read into a value of its own: reading it may move the stack.
      QelJson item;
      p = QelJsonParserConstructValue(parser, &item, p);
      if (p != nullptr && !items.Push(&item)) {
        QelJsonDestruct(&item);
        p = nullptr;
      }
      hasItem = p != nullptr;
    }
  }
  const bool built =
      end != nullptr && qel::json::ConstructArrayOfSize(value, items.CountFrom(base), allocator) != nullptr;
  items.Pop(base, built ? static_cast<qel::json::Items*>(value->payload)->begin : nullptr);
  return built ? end : nullptr;
}

const char* QelJsonParserConstructFromString(QelJson* value, const char* text, QelAllocator* allocator) {
  qel::json::MakeNull(value, allocator);
  const char* p = SkipSpace(text);
  if (*p != '{' && *p != '[') return QEL_JSON_PARSE_FAILED(p);
  QelJsonParser parser(allocator, p + std::strlen(p));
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
