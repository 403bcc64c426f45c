// The commands' address attributes under the names outgoing requests are
// built with: "to" has no element of its name beside it, so its setter is
// plain; "from" has one, so its attribute's setter says so.
#pragma once

#include "Scip/QelScip.h"

inline QelString* QelScipCommandsSetTo(QelScipCommands* x, const QelString* value) {
  return QelScipCommandsSetToAttr(x, value);
}
inline QelString* QelScipCommandsSetToCStr(QelScipCommands* x, const char* value) {
  return QelScipCommandsSetToAttrCStr(x, value);
}
inline QelString* QelScipCommandsSetFromAttribute(QelScipCommands* x, const QelString* value) {
  return QelScipCommandsSetFromAttr(x, value);
}
inline QelString* QelScipCommandsSetFromAttributeCStr(QelScipCommands* x, const char* value) {
  return QelScipCommandsSetFromAttrCStr(x, value);
}
