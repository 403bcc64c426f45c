// Basic types of the framework. Their names are the element-type names that
// container instantiations and schema simple types spell into their own names.
#pragma once

#include <cstddef>
#include <cstdint>

typedef bool QelBool;
typedef std::int8_t QelInt8;
typedef std::uint8_t QelUint8;
typedef std::int16_t QelInt16;
typedef std::uint16_t QelUint16;
typedef std::int32_t QelInt;
typedef std::uint32_t QelUint;
typedef std::int64_t QelInt64;
typedef std::uint64_t QelUint64;
typedef std::size_t QelSizeT;
typedef float QelFloat32;
typedef double QelFloat64;
typedef void* QelVoidPtr;

// Marks printf-like functions so that the compiler checks their arguments.
#define QEL_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
