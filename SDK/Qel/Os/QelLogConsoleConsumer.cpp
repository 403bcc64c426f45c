#include "Os/QelLogConsoleConsumer.h"

#include <cstdarg>
#include <cstdio>

namespace {

struct LevelColours {
  const char* console;  // foreground only: the terminal keeps its background
  const char* ansi;
};

constexpr LevelColours kColours[QEL_LOG_LEVEL_COUNT] = {
    {"\033[91m", "\033[40;31;1m"},  // FATAL: bright red
    {"\033[91m", "\033[40;31;1m"},  // ERROR: bright red
    {"\033[95m", "\033[40;34;1m"},  // WARNING: bright magenta
    {"\033[92m", "\033[40;32;1m"},  // INFO: bright green
    {"\033[94m", "\033[40;34m"},    // DEBUG: bright blue
    {"\033[97m", "\033[40;37;1m"},  // SENT: bright white
    {"\033[97m", "\033[40;37;1m"},  // RECEIVED: bright white
    {"\033[37m", "\033[40;37m"},    // ENTER: grey
    {"\033[37m", "\033[40;37m"},    // LEAVE: grey
};
constexpr const char* kConsoleRestore = "\033[39m";
constexpr const char* kAnsiReset = "\033[0m";

QEL_PRINTF_FORMAT(2, 3) int WriteToStandardError(void*, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  return written;
}

QelBool Write(QelLogConsumer* base, const QelLogRecord* record) {
  const auto* consumer = static_cast<const QelLogConsoleConsumer*>(base->userData);
  const LevelColours& colours = kColours[record->level];
  if (consumer->consoleColoring) {
    std::fputs(colours.console, stderr);
  } else if (consumer->ansiColoring) {
    std::fputs(colours.ansi, stderr);
  }
  QelLogRecordFormat(record, base->decorated, consumer->columns, &WriteToStandardError, nullptr);
  if (consumer->consoleColoring) {
    std::fputs(kConsoleRestore, stderr);
  } else if (consumer->ansiColoring) {
    std::fputs(kAnsiReset, stderr);
  }
  std::fflush(stderr);
  return true;
}

}  // namespace

QelLogConsoleConsumer* QelLogConsoleConsumerConstruct(QelLogConsoleConsumer* consumer, QelAllocator* allocator) {
  QelLogConsumerConstruct(&consumer->base, &Write, consumer, allocator);
  consumer->columns = false;
  consumer->consoleColoring = false;
  consumer->ansiColoring = false;
  return consumer;
}

void QelLogConsoleConsumerDestruct(QelLogConsoleConsumer* consumer) { QelLogConsumerDestruct(&consumer->base); }

void QelLogConsoleConsumerSetColumns(QelLogConsoleConsumer* consumer, QelBool columns) { consumer->columns = columns; }

void QelLogConsoleConsumerSetConsoleColoring(QelLogConsoleConsumer* consumer, QelBool coloring) {
  consumer->consoleColoring = coloring;
}

void QelLogConsoleConsumerSetAnsiColoring(QelLogConsoleConsumer* consumer, QelBool coloring) {
  consumer->ansiColoring = coloring;
}

QelBool QelLogConsoleConsumerSetPlain(QelLogConsoleConsumer* consumer, QelBool plain) {
  consumer->base.decorated = !plain;
  return true;
}

QelBool QelLogConsoleConsumerIsPlain(const QelLogConsoleConsumer* consumer) { return !consumer->base.decorated; }

QelBool QelLogConsoleConsumerGetDecorated(const QelLogConsoleConsumer* consumer) { return consumer->base.decorated; }

QelLogConsumer* QelLogConsoleConsumerGetBase(QelLogConsoleConsumer* consumer) { return &consumer->base; }
