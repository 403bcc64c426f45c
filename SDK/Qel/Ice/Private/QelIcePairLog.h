// The words every check record starts with: the pair's foundations, its
// component, the stream and the instance number.
#pragma once

#include "Ice/Private/QelIceCheckList.h"
#include "Ice/Private/QelIceLog.h"

#define QEL_ICE_PAIR_FORMAT "%s/%s of component %lu of stream %p instance %zu"
#define QEL_ICE_PAIR_FORMAT_COMMA "%s/%s of component %lu of stream %p, instance %zu"
#define QEL_ICE_PAIR_ARGS(stream, instance, pair)                                                            \
  ::qel::ice::FoundationText(&(pair)->local->address), ::qel::ice::FoundationText(&(pair)->remote->address), \
      static_cast<unsigned long>((pair)->local->component), static_cast<void*>(stream),                      \
      static_cast<size_t>((instance)->instanceNumber)
