// The script bridge's log category.
#pragma once

#include "Os/QelLog.h"

namespace qel::bridge {

// Registering again gives the first index, so each use may ask.
inline QelInt LogCategory() {
  return QelLogRegisterCategory("ZoketScriptBridge", "Script bridge of the browser plug-in");
}

}  // namespace qel::bridge
