// A log consumer that writes every record to standard error, flushed after
// each, optionally in columns and coloured by level.
#pragma once

#include "Os/QelLogConsumer.h"

struct QelLogConsoleConsumer {
  QelLogConsumer base;  // userData: this record
  QelBool columns;
  QelBool consoleColoring;  // the console's own colours: foreground only, restored after
  QelBool ansiColoring;     // fixed colour sequences; used only without consoleColoring
};

QelLogConsoleConsumer* QelLogConsoleConsumerConstruct(QelLogConsoleConsumer* consumer, QelAllocator* allocator);
void QelLogConsoleConsumerDestruct(QelLogConsoleConsumer* consumer);
void QelLogConsoleConsumerSetColumns(QelLogConsoleConsumer* consumer, QelBool columns);
void QelLogConsoleConsumerSetConsoleColoring(QelLogConsoleConsumer* consumer, QelBool coloring);
void QelLogConsoleConsumerSetAnsiColoring(QelLogConsoleConsumer* consumer, QelBool coloring);
// Plain: the message alone, without time, level, category and thread.
QelBool QelLogConsoleConsumerSetPlain(QelLogConsoleConsumer* consumer, QelBool plain);
QelBool QelLogConsoleConsumerIsPlain(const QelLogConsoleConsumer* consumer);
QelBool QelLogConsoleConsumerGetDecorated(const QelLogConsoleConsumer* consumer);
QelLogConsumer* QelLogConsoleConsumerGetBase(QelLogConsoleConsumer* consumer);
