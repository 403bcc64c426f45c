// Code whose routines need a selected implementation includes this header: the
// reference below makes the linker keep the module's load-time start whenever
// such code is taken from the static library.
#pragma once

extern const char qelCryptoLoadTimeStart_;

[[gnu::used]] static const char* const qelCryptoLoadTimeStartReference_ = &qelCryptoLoadTimeStart_;
