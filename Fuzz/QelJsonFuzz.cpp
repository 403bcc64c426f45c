// Pages send JSON arguments and read every reply as JSON. Any text must
// parse or fail cleanly (a failed parse leaves a null value); what parses
// must be written as UTF-8 JSON that a strict reference parser accepts
// (bytes that are not UTF-8 come out as U+FFFD), and reading and writing
// that text again must reach a fixed point: the same values, every string
// and number byte for byte. Only member order may move,
// because each read places members by the member map's rules (so for
// instance "callback","reason" and "reason","callback" alternate). Where the
// reference accepts the input as an object or an array within the nesting
// limit, ours must accept it too and read the same values, unless the input
// holds what ours reads differently on purpose: a half of a surrogate pair
// escaped alone (refused), \u0000 (dropped) and repeated member names (the
// last one counts).
#include "Json/QelJson.h"
#include "QelFuzzHeap.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Written(const QelJson* value) {
  QelString text;
  QelStringConstructDefault(&text, QelFuzzHeap());
  Check(QelJsonSerialize(value, &text));
  std::string result(QelStringCStr(&text), text.length);
  QelStringDestruct(&text);
  return result;
}

// The four characters after "\\u" at `at` when they name a half of a
// surrogate pair: 'h' for a high half, 'l' for a low one, else 0.
char SurrogateHalf(const std::string& text, std::size_t at) {
  if (at > text.size() || text.compare(at, 2, "\\u") != 0) return 0;
  const std::string code = text.substr(at + 2, 4);
  if (code.size() != 4 || (code[0] != 'd' && code[0] != 'D')) return 0;
  if (std::strchr("89abAB", code[1]) != nullptr) return 'h';
  return std::strchr("cdefCDEF", code[1]) != nullptr ? 'l' : 0;
}

// Walks the escapes, so that "\\\\" followed by "u" is no escape.
bool MayDifferOnPurpose(const std::string& text) {
  for (std::size_t at = 0; at + 1 < text.size(); ++at) {
    if (text[at] != '\\') continue;
    if (text[at + 1] != 'u') {
      ++at;  // a two-character escape
      continue;
    }
    const char half = SurrogateHalf(text, at);
    if (half == 'h' && SurrogateHalf(text, at + 6) == 'l') {
      at += 11;  // a pair, read alike
      continue;
    }
    if (half != 0 || text.compare(at + 2, 4, "0000") == 0) return true;
    at += 1;
  }
  return false;
}

std::size_t Depth(const rapidjson::Value& value) {
  std::size_t deepest = 0;
  if (value.IsObject()) {
    for (const auto& member : value.GetObject()) deepest = std::max(deepest, Depth(member.value));
  } else if (value.IsArray()) {
    for (const auto& item : value.GetArray()) deepest = std::max(deepest, Depth(item));
  } else {
    return 0;
  }
  return deepest + 1;
}

bool HasRepeatedNames(const rapidjson::Value& value) {
  if (value.IsObject()) {
    for (auto a = value.MemberBegin(); a != value.MemberEnd(); ++a) {
      for (auto b = a + 1; b != value.MemberEnd(); ++b) {
        if (a->name == b->name) return true;
      }
      if (HasRepeatedNames(a->value)) return true;
    }
  } else if (value.IsArray()) {
    for (const auto& item : value.GetArray()) {
      if (HasRepeatedNames(item)) return true;
    }
  }
  return false;
}

bool SameBytes(const QelString* ours, const rapidjson::Value& theirs) {
  return ours->length == theirs.GetStringLength() &&
         std::memcmp(QelStringCStr(ours), theirs.GetString(), ours->length) == 0;
}

// The reference was read with numbers as their texts, so a number of ours
// matches a reference string holding the same text.
bool SameValue(const QelJson* ours, const rapidjson::Value& theirs) {
  switch (QelJsonGetType(ours)) {
    case QEL_JSONTYPE_Object: {
      if (!theirs.IsObject() ||
          theirs.MemberCount() !=
              QelUnordered_QelString__QelJsonSize(static_cast<QelUnordered_QelString__QelJson*>(ours->payload))) {
        return false;
      }
      for (const auto& member : theirs.GetObject()) {
        QelString name{nullptr, const_cast<char*>(member.name.GetString()), member.name.GetStringLength(),
                       member.name.GetStringLength()};
        const QelJson* found = QelJsonObjectGetByKey(ours, &name);
        if (found == nullptr || !SameValue(found, member.value)) return false;
      }
      return true;
    }
    case QEL_JSONTYPE_Array: {
      if (!theirs.IsArray() || theirs.Size() != QelJsonArrayGetSize(ours)) return false;
      for (rapidjson::SizeType i = 0; i < theirs.Size(); ++i) {
        if (!SameValue(QelJsonArrayGetAt(ours, i), theirs[i])) return false;
      }
      return true;
    }
    case QEL_JSONTYPE_String:
    case QEL_JSONTYPE_Number:
      return theirs.IsString() && SameBytes(static_cast<const QelString*>(ours->payload), theirs);
    case QEL_JSONTYPE_True: return theirs.IsTrue();
    case QEL_JSONTYPE_False: return theirs.IsFalse();
    default: return theirs.IsNull();
  }
}

// Parses our written text with the reference, numbers kept as texts. Beyond
// the grammar the reference refuses numbers that overflow a double (our
// writer writes only texts of the grammar); those are replaced by 0 for the
// reference.
void ParseStrictly(std::string text, rapidjson::Document* strict, bool* numbersReplaced) {
  for (;;) {
    strict->Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag>(text.c_str(),
                                                                                                 text.size());
    if (!strict->HasParseError()) return;
    Check(strict->GetParseError() == rapidjson::kParseErrorNumberTooBig);
    const std::size_t at = strict->GetErrorOffset();
    const std::size_t end = text.find_first_not_of("+-0123456789.eE", at);
    text.replace(at, end - at, "0");
    *numbersReplaced = true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  QelJson value;
  const bool parsed = QelJsonConstruct(&value, text.c_str(), QelFuzzHeap()) != nullptr;
  Check(parsed || QelJsonIsNull(&value));

  rapidjson::Document reference;
  reference.Parse<rapidjson::kParseNumbersAsStringsFlag>(text.c_str());
  const bool referenceAccepts = !reference.HasParseError() && (reference.IsObject() || reference.IsArray()) &&
                                Depth(reference) <= QEL_JSON_MAX_DEPTH && !MayDifferOnPurpose(text);
  if (referenceAccepts) {
    Check(parsed);
    if (!HasRepeatedNames(reference)) Check(SameValue(&value, reference));
  }

  if (parsed) {
    const std::string written = Written(&value);
    bool numbersReplaced = false;
    rapidjson::Document strict;
    ParseStrictly(written, &strict, &numbersReplaced);

    QelJson again;
    Check(QelJsonConstruct(&again, written.c_str(), QelFuzzHeap()) != nullptr);
    const std::string rewritten = Written(&again);
    // Names that differ only in bytes that are not UTF-8 can be written
    // alike; reading them back keeps the last.
    if (!numbersReplaced && !HasRepeatedNames(strict)) {
      Check(SameValue(&again, strict));
      rapidjson::Document second;
      second.Parse<rapidjson::kParseNumbersAsStringsFlag>(rewritten.c_str(), rewritten.size());
      Check(!second.HasParseError() && second == strict);  // members compared by name
    }
    QelJsonDestruct(&again);
  }
  QelJsonDestruct(&value);
  return 0;
}
