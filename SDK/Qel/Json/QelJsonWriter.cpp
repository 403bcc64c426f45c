// The compact JSON writer. Strings and member names go through one escape
// table: the quote, the backslash and the slash, the five control bytes that
// have short escapes, and every other control byte as \u00XX. Bytes from
// 0x80 up are UTF-8: well-formed sequences pass unchanged, and each
// ill-formed one (its maximal subpart) becomes U+FFFD, as the web decodes
// UTF-8, so that any stored bytes make valid UTF-8 JSON text. A
// number whose stored text is not a JSON number (a non-finite double, or a
// text given to QelJsonConstructNumber) is written as null.
//
// The writer writes straight into the output's buffer, reserving ahead, and
// sets the terminator once at the end.
#include "Json/Private/QelJsonPrivate.h"
#include "Os/QelUtf.h"

#include <cstring>

namespace {

using Members = QelUnordered_QelString__QelJson;
using MemberNode = QelListNode_QelPair_QelString__QelJson;
using Items = QelVector_QelJson;

// For each byte: 0 when written as it is, kUtf8 for a byte of a UTF-8
// sequence, else the letter after the backslash ('u' for \u00XX).
constexpr char kUtf8 = '8';

struct EscapeTable {
  char escape[256] = {};
  constexpr EscapeTable() {
    for (int c = 0x80; c < 0x100; ++c) escape[c] = kUtf8;
    for (int c = 0; c < 0x20; ++c) escape[c] = 'u';
    escape[static_cast<unsigned char>('\b')] = 'b';
    escape[static_cast<unsigned char>('\t')] = 't';
    escape[static_cast<unsigned char>('\n')] = 'n';
    escape[static_cast<unsigned char>('\f')] = 'f';
    escape[static_cast<unsigned char>('\r')] = 'r';
    escape[static_cast<unsigned char>('"')] = '"';
    escape[static_cast<unsigned char>('/')] = '/';
    escape[static_cast<unsigned char>('\\')] = '\\';
  }
};
constexpr EscapeTable kEscapes;

// Whether any of eight bytes is not plain: a control byte, the quote, the
// slash, the backslash or a byte from 0x80 up. Exact as a yes or no.
bool AnyEscaped(QelUint64 word) {
  constexpr QelUint64 kOnes = 0x0101010101010101u;
  constexpr QelUint64 kHighs = 0x8080808080808080u;
  auto hasZero = [](QelUint64 v) { return (v - kOnes) & ~v & kHighs; };
  const QelUint64 belowBlank = (word - kOnes * 0x20) & ~word & kHighs;
  return (belowBlank | hasZero(word ^ (kOnes * '"')) | hasZero(word ^ (kOnes * '/')) | hasZero(word ^ (kOnes * '\\')) |
          (word & kHighs)) != 0;
}

// The first byte from p on that is not plain, or end.
const char* SkipPlain(const char* p, const char* end) {
  for (QelUint64 word; end - p >= 8; p += 8) {
    std::memcpy(&word, p, sizeof word);
    if (AnyEscaped(word)) break;
  }
  while (p != end && kEscapes.escape[static_cast<unsigned char>(*p)] == 0) ++p;
  return p;
}

class Writer {
 public:
  explicit Writer(QelString* output) : output_(output), start_(output->length) {}

  // Writes the value and terminates the output; on failure the output gets
  // its old length back.
  bool Write(const QelJson* value) { return Finish(Value(value)); }

  bool WriteString(const char* text, QelSizeT length) { return Finish(String(text, length)); }

 private:
  bool Finish(bool written) {
    if (!written) output_->length = start_;
    if (output_->buffer != nullptr && output_->capacity != 0) output_->buffer[output_->length] = '\0';
    return written;
  }

  bool Room(QelSizeT count) {
    return output_->capacity - output_->length >= count || QelStringReserve(output_, output_->length + count);
  }

  void Put(char c) { output_->buffer[output_->length++] = c; }

  void PutBytes(const char* bytes, QelSizeT count) {
    std::memcpy(output_->buffer + output_->length, bytes, count);
    output_->length += count;
  }

  bool Bytes(const char* bytes, QelSizeT count) {
    if (!Room(count)) return false;
    PutBytes(bytes, count);
    return true;
  }

  bool Char(char c) {
    if (!Room(1)) return false;
    Put(c);
    return true;
  }

  bool String(const QelString* string) { return String(QelStringCStr(string), string->length); }

  bool String(const char* p, QelSizeT length) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char* end = p + length;
    if (!Room(length + 2)) return false;
    Put('"');
    while (p != end) {
      const char* run = p;
      p = SkipPlain(p, end);
      if (!Bytes(run, static_cast<QelSizeT>(p - run))) return false;
      if (p == end) break;
      const char letter = kEscapes.escape[static_cast<unsigned char>(*p)];
      if (letter == kUtf8) {
        if (!Utf8(&p, end)) return false;
        continue;
      }
      if (!Room(6)) return false;
      Put('\\');
      Put(letter);
      if (letter == 'u') {
        const unsigned char byte = static_cast<unsigned char>(*p);
        PutBytes("00", 2);
        Put(kHex[byte >> 4]);
        Put(kHex[byte & 0xF]);
      }
      ++p;
    }
    return Char('"');
  }

  // Writes the UTF-8 from *p on: a run of well-formed sequences as it is,
  // or U+FFFD for the ill-formed sequence that starts there.
  bool Utf8(const char** p, const char* end) {
    const char* run = *p;
    while (*p != end && kEscapes.escape[static_cast<unsigned char>(**p)] == kUtf8) {
      QelBool wellFormed = false;
      const QelSizeT length = QelUtf8MeasureSequence(*p, static_cast<QelSizeT>(end - *p), &wellFormed);
      if (!wellFormed) {
        if (*p != run) break;  // the well-formed run first
        *p += length;
        return Bytes("\xEF\xBF\xBD", 3);
      }
      *p += length;
    }
    return Bytes(run, static_cast<QelSizeT>(*p - run));
  }

  bool Number(const QelString* text) {
    if (!qel::json::IsNumber(QelStringCStr(text), text->length)) return Bytes("null", 4);
    return Bytes(QelStringCStr(text), text->length);
  }

  bool Object(const Members* members) {
    if (!Char('{')) return false;
    Members* walk = const_cast<Members*>(members);
    bool first = true;
    const MemberNode* end = QelUnordered_QelString__QelJsonEnd(walk);
    for (const MemberNode* node = QelUnordered_QelString__QelJsonBegin(walk); node != end;
         node = QelUnordered_QelString__QelJsonNext(node)) {
      // Members, their names and their payloads are blocks of their own:
      // while this member is written, ask for the name and payload of the
      // next one (whose node was asked for one member ago) and for the node
      // after it.
      const MemberNode* next = QelUnordered_QelString__QelJsonNext(node);
      if (next != end) {
        __builtin_prefetch(QelUnordered_QelString__QelJsonNext(next));
        __builtin_prefetch(next->element.first.buffer);
        __builtin_prefetch(next->element.second.payload);
      }
      if (!first && !Char(',')) return false;
      first = false;
      if (!String(&node->element.first) || !Char(':') || !Value(&node->element.second)) return false;
    }
    return Char('}');
  }

  bool Array(const Items* items) {
    if (!Char('[')) return false;
    for (const QelJson* item = items->begin; item != items->end; ++item) {
      // Two items ahead the payload, one item ahead an object's first member.
      if (items->end - item > 2) __builtin_prefetch(item[2].payload);
      if (items->end - item > 1 && item[1].type == QEL_JSONTYPE_Object) {
        Members* next = static_cast<Members*>(item[1].payload);
        __builtin_prefetch(QelUnordered_QelString__QelJsonBegin(next));
      }
      if (item != items->begin && !Char(',')) return false;
      if (!Value(item)) return false;
    }
    return Char(']');
  }

  bool Value(const QelJson* value) {
    switch (value->type) {
      case QEL_JSONTYPE_Object: return Object(static_cast<const Members*>(value->payload));
      case QEL_JSONTYPE_Array: return Array(static_cast<const Items*>(value->payload));
      case QEL_JSONTYPE_String: return String(qel::json::TextOf(value));
      case QEL_JSONTYPE_Number: return Number(qel::json::TextOf(value));
      case QEL_JSONTYPE_True: return Bytes("true", 4);
      case QEL_JSONTYPE_False: return Bytes("false", 5);
      default: return Bytes("null", 4);
    }
  }

  QelString* output_;
  QelSizeT start_;
};

}  // namespace

QelBool QelJsonSerialize(const QelJson* value, QelString* output) { return Writer(output).Write(value); }

QelBool QelJsonSerializeString(const char* text, QelSizeT length, QelString* output) {
  return Writer(output).WriteString(text, length);
}
