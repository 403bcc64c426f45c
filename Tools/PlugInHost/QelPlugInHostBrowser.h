// The browser side of the plug-in interface as the host provides it: memory
// handed to the plug-in (counted, so that the host can tell at exit whether
// every block came back), string identifiers, and scriptable objects with
// their reference counts.
#pragma once

#include "Platform/QelPlatformNpapi.h"

#include <cstddef>

namespace qel::host {

// The browser function table to give the plug-in's NP_Initialize.
NPNetscapeFuncs* BrowserFunctions();

// Blocks and bytes that the plug-in was given and has not given back.
std::size_t OutstandingBlocks();
std::size_t OutstandingBytes();
// Scriptable objects created and not yet deallocated.
std::size_t LiveObjects();

}  // namespace qel::host
