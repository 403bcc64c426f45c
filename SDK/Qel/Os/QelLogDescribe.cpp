// Writes a consumer's filter back as a filter text: first the keywords that
// hold for every registered category, then per category (in name order) the
// keywords that add to those.
#include "Os/Private/QelLogPrivate.h"
#include "Os/QelCStr.h"
#include "Os/QelLog.h"

#include <algorithm>

namespace {

constexpr QelUint64 Levels(std::initializer_list<QelLogLevel> levels) {
  QelUint64 mask = 0;
  for (QelLogLevel level : levels) mask |= QelLogLevelMaskOf(level);
  return mask;
}

struct Keyword {
  const char* text;
  QelUint64 levels;
};

constexpr Keyword kKeywords[] = {
    {"all", Levels({0, 1, 2, 3, 4, 5, 6, 7, 8})},
    {"debug",
     Levels({QEL_LOGLEVEL_Fatal, QEL_LOGLEVEL_Error, QEL_LOGLEVEL_Warning, QEL_LOGLEVEL_Info, QEL_LOGLEVEL_Debug})},
    {"info", Levels({QEL_LOGLEVEL_Fatal, QEL_LOGLEVEL_Error, QEL_LOGLEVEL_Warning, QEL_LOGLEVEL_Info})},
    {"warning", Levels({QEL_LOGLEVEL_Fatal, QEL_LOGLEVEL_Error, QEL_LOGLEVEL_Warning})},
    {"error", Levels({QEL_LOGLEVEL_Fatal, QEL_LOGLEVEL_Error})},
    {"fatal", Levels({QEL_LOGLEVEL_Fatal})},
    {"=error", Levels({QEL_LOGLEVEL_Error})},
    {"=warning", Levels({QEL_LOGLEVEL_Warning})},
    {"=info", Levels({QEL_LOGLEVEL_Info})},
    {"=debug", Levels({QEL_LOGLEVEL_Debug})},
    {"sent", Levels({QEL_LOGLEVEL_Sent, QEL_LOGLEVEL_Received})},
    {"=sent", Levels({QEL_LOGLEVEL_Sent})},
    {"=received", Levels({QEL_LOGLEVEL_Received})},
    {"enter", Levels({QEL_LOGLEVEL_Enter, QEL_LOGLEVEL_Leave})},
    {"=enter", Levels({QEL_LOGLEVEL_Enter})},
    {"=leave", Levels({QEL_LOGLEVEL_Leave})},
};

// Bounded output that keeps counting past the end of the buffer.
struct Writer {
  char* buffer;
  QelSizeT size;
  QelSizeT length = 0;

  void Word(const char* keyword, const char* category) {
    char* at = length < size ? buffer + length : nullptr;
    const QelSizeT room = length < size ? size - length : 0;
    const int written = QelSnprintf(at, room, "%s%s%s%s", length == 0 ? "" : " ", keyword,
                                    category != nullptr ? "@" : "", category != nullptr ? category : "");
    if (written > 0) length += static_cast<QelSizeT>(written);
  }
};

// Writes the keywords whose levels are all in `levels` and not all covered yet.
void DescribeLevels(Writer* writer, QelUint64 levels, QelUint64 covered, const char* category) {
  for (const Keyword& keyword : kKeywords) {
    if ((keyword.levels & ~levels) != 0 || (keyword.levels & ~covered) == 0) continue;
    writer->Word(keyword.text, category);
    covered |= keyword.levels;
  }
}

// The registered categories as (name, index), sorted by name ignoring case.
bool GetSortedCategories(QelVector_QelLogCategoryEntry* entries) {
  {
    QelLogRegistry* registry = QelLogGetRegistry_();
    qel::MutexLock lock(&registry->lock);
    for (QelInt i = 0; i < QelLogCategoryGetCount(); ++i) {
      if (!QelLogIsRegisteredLocked_(i)) continue;
      const QelLogCategoryEntry entry = {QelLogCategoryGetName(i), i};
      if (!QelVector_QelLogCategoryEntryPushBack(entries, &entry)) return false;
    }
  }
  std::sort(entries->begin, entries->end, [](const QelLogCategoryEntry& a, const QelLogCategoryEntry& b) {
    return QelCStrCompareNoCase(a.name, b.name) < 0;
  });
  return true;
}

// The levels whose set holds every registered category.
bool GetLevelsOfAllCategories(QelLogConsumer* consumer, QelUint64* levels) {
  QelBitSet set;
  QelBitSetConstructDefault(&set, QelBitSetGetAllocator(&consumer->usedCategories));
  bool complete = true;
  *levels = 0;
  for (QelLogLevel level = 0; complete && level < QEL_LOG_LEVEL_COUNT; ++level) {
    complete = QelLogConsumerGetCategories(consumer, level, &set);
    qel::MutexLock lock(&QelLogGetRegistry_()->lock);
    if (complete && QelBitSetContains(&set, &QelLogGetRegistry_()->registered)) *levels |= QelLogLevelMaskOf(level);
  }
  QelBitSetDestruct(&set);
  return complete;
}

bool Describe(QelLogConsumer* consumer, Writer* writer) {
  QelVector_QelLogCategoryEntry entries;
  QelVector_QelLogCategoryEntryConstructDefault(&entries, QelBitSetGetAllocator(&consumer->usedCategories));
  QelUint64 allLevels = 0;
  const bool complete = GetSortedCategories(&entries) && GetLevelsOfAllCategories(consumer, &allLevels);
  if (complete) {
    DescribeLevels(writer, allLevels, 0, nullptr);
    for (const QelLogCategoryEntry* entry = entries.begin; entry != entries.end; ++entry) {
      DescribeLevels(writer, QelLogConsumerGetLevels(consumer, entry->index), allLevels, entry->name);
    }
  }
  QelVector_QelLogCategoryEntryDestruct(&entries);
  if (writer->length == 0 && writer->size != 0) writer->buffer[0] = '\0';
  return complete;
}

}  // namespace

QelSizeT QelLogConsumerDescribe(QelLogConsumer* consumer, char* buffer, QelSizeT size) {
  Writer writer{buffer, size};
  return Describe(consumer, &writer) ? writer.length : 0;
}

QelBool QelLogConsumerDescribeToString(QelLogConsumer* consumer, QelString* string) {
  // An unset string has no block of its own to write into.
  for (;;) {
    const QelSizeT room = string->capacity - string->length;
    Writer writer{room != 0 ? string->buffer + string->length : nullptr, room != 0 ? room + 1 : 0};
    if (!Describe(consumer, &writer)) return false;
    if (writer.length <= room) return QelStringIncreaseLength(string, writer.length) != nullptr;
    // The filter may have grown in between: describe again until it fits.
    if (!QelStringReserve(string, string->length + writer.length)) return false;
  }
}
