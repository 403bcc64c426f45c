// The filter language of log consumers. Each token is parsed whole before it
// changes anything, so a text whose first token is malformed leaves the
// filter as it was.
#include "Os/QelCStr.h"
#include "Os/QelLog.h"

#include <cstring>

namespace {

constexpr QelSizeT kTextBytes = 1024;
constexpr QelUint64 kLogFilterTextAllLevels = (QelUint64{1} << QEL_LOG_LEVEL_COUNT) - 1;

QelUint64 LevelsUpTo(QelLogLevel level) { return (QelUint64{2} << level) - 1; }

// A level name without "=": the severity levels take every more severe one
// along (only the named one when negated); the traffic and the function
// levels come in pairs.
QelUint64 ExpandLevel(QelLogLevel level, bool negated) {
  switch (level) {
    case QEL_LOGLEVEL_Error:
    case QEL_LOGLEVEL_Warning:
    case QEL_LOGLEVEL_Info:
    case QEL_LOGLEVEL_Debug: return negated ? QelLogLevelMaskOf(level) : LevelsUpTo(level);
    case QEL_LOGLEVEL_Sent:
    case QEL_LOGLEVEL_Received: return QelLogLevelMaskOf(QEL_LOGLEVEL_Sent) | QelLogLevelMaskOf(QEL_LOGLEVEL_Received);
    case QEL_LOGLEVEL_Enter:
    case QEL_LOGLEVEL_Leave: return QelLogLevelMaskOf(QEL_LOGLEVEL_Enter) | QelLogLevelMaskOf(QEL_LOGLEVEL_Leave);
    default: return QelLogLevelMaskOf(level);
  }
}

bool IsAll(const char* part) { return std::strcmp(part, "*") == 0 || QelCStrCompareNoCase(part, "all") == 0; }

bool IsNone(const char* part) { return QelCStrCompareNoCase(part, "none") == 0; }

struct Token {
  bool negate = false;
  bool add = false;
  QelUint64 levels = 0;
  QelInt category = -1;  // -1: every category
};

bool ParseToken(char* text, Token* token) {
  bool exact = false;
  for (;; ++text) {
    if (*text == '!' || *text == '-') {
      token->negate = true;
    } else if (*text == '+') {
      token->add = true;
    } else if (*text == '=') {
      exact = true;
    } else {
      break;
    }
  }
  char* categoryPart = std::strchr(text, '@');
  if (categoryPart != nullptr) *categoryPart++ = '\0';

  if (*text == '\0') return false;
  if (IsAll(text)) {
    token->levels = kLogFilterTextAllLevels;
  } else if (IsNone(text)) {
    token->levels = kLogFilterTextAllLevels;
    token->negate = true;
  } else {
    const QelLogLevel level = QelLogLevelFromName(text);
    if (level == QEL_LOGLEVEL_None) return false;
    token->levels = exact ? QelLogLevelMaskOf(level) : ExpandLevel(level, token->negate);
  }

  if (categoryPart == nullptr || IsAll(categoryPart)) return true;
  if (IsNone(categoryPart)) {
    token->negate = true;
    return true;
  }
  token->category = QelLogCategoryFind(categoryPart);
  return token->category >= 0;
}

bool Apply(QelLogConsumer* consumer, const Token& token) {
  if (token.category >= 0) {
    return token.negate ? QelLogConsumerRemoveLevels(consumer, token.levels, token.category)
                        : QelLogConsumerAddLevels(consumer, token.levels, token.category);
  }
  QelBitSet all;
  QelBitSetConstructDefault(&all, QelBitSetGetAllocator(&consumer->usedCategories));
  bool applied = QelLogGetAllCategories(&all);
  for (QelLogLevel level = 0; applied && level < QEL_LOG_LEVEL_COUNT; ++level) {
    if (!QelLogLevelMaskHas(token.levels, level)) continue;
    applied = token.negate ? QelLogConsumerRemoveCategories(consumer, &all, level)
                           : QelLogConsumerAddCategories(consumer, &all, level);
  }
  QelBitSetDestruct(&all);
  return applied;
}

}  // namespace

QelBool QelLogConsumerConfigure(QelLogConsumer* consumer, const char* text, QelBool keep) {
  char buffer[kTextBytes];
  QelCStrCopyBounded(buffer, text, sizeof buffer);
  QelCStrTokenizer tokenizer;
  QelCStrTokenizerConstruct(&tokenizer, buffer);
  bool first = true;
  bool configured = true;
  for (char* word; configured && (word = QelCStrTokenizerNext(&tokenizer, " \t,", true, false)) != nullptr;) {
    Token token;
    configured = ParseToken(word, &token);
    if (!configured) break;
    if (first && !keep && !token.add && !token.negate) QelLogConsumerClear(consumer);
    first = false;
    configured = Apply(consumer, token);
  }
  QelCStrTokenizerDestruct(&tokenizer);
  return configured;
}
