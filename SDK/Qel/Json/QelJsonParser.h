// The JSON parser: recursive descent over a NUL-terminated text. QelJsonConstruct
// is the usual entry; the steps are declared because a failed parse logs one
// WARNING "Parser Failed at %s" (the rest of the text) under the name of the
// step that found the fault, in the log category "QelJson".
//
// Beyond the JSON grammar the parser accepts a trailing comma in objects and
// arrays, any text after the top-level value, and raw control bytes inside
// strings. It refuses a top level that is not an object or an array, nesting
// deeper than QEL_JSON_MAX_DEPTH, \u escapes that are not four hexadecimal
// digits or that name a surrogate (pairs are not combined), and numbers
// outside the JSON grammar. A repeated member name keeps the last value at
// the first name's place. The escape \u0000 adds nothing.
#pragma once

#include "Json/QelJsonValue.h"

// The state of one parse (the allocator of every value built, the nesting
// depth, and the storage the steps share); made by
// QelJsonParserConstructFromString.
struct QelJsonParser;

// Each step constructs the value from the text at `position` and returns the
// position after what it read, or null on failure (the value then holds
// nothing that needs releasing).
//
// Skips white space (tab, line feed, form feed, carriage return, blank) and
// reads an object or an array; the rest of the text is not examined.
const char* QelJsonParserConstructFromString(QelJson* value, const char* text, QelAllocator* allocator);
// From just after "{" or "[".
const char* QelJsonParserConstructObject(QelJsonParser* parser, QelJson* value, const char* position);
const char* QelJsonParserConstructArray(QelJsonParser* parser, QelJson* value, const char* position);
// Skips white space; the end of the text fails without a log line.
const char* QelJsonParserConstructValue(QelJsonParser* parser, QelJson* value, const char* position);
// From just after the opening quote: decodes the string into `decoded`,
// which has room for its raw bytes up to the closing quote (decoding never
// lengthens), and sets *length to the decoded length (no terminator).
const char* QelJsonParserConstructString(QelJsonParser* parser, char* decoded, QelSizeT* length, const char* position);
