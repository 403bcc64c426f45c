// The tokenizer's state machine, shared by its parse loop: one step per byte
// through the class and transition tables, and runs that take whole stretches
// of ordinary bytes from a buffer at once with the same effect.
#pragma once

#include "Xml/QelXmlParser.h"

namespace qel::xml {

// Counts the byte's position, then acts on it. False when the parse stops
// (error text set, state stopped).
bool Step(QelXmlParser* parser, char byte);

// Takes the bytes from `cursor` that the current state treats alike (text,
// values, names, comments), counting their positions; returns where it
// stopped. Leaves the rest, including every byte that needs the step above,
// to Step. False through `ok` when appending failed (parse stopped).
const char* Run(QelXmlParser* parser, const char* cursor, const char* end, bool* ok);

// Sets the error text to "XML: " followed by the parts and stops the parse.
bool Fail(QelXmlParser* parser, const char* message, const char* first = nullptr, const char* second = nullptr,
          const char* third = nullptr);

}  // namespace qel::xml
