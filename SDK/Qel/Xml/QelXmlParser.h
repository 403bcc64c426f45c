// QelXmlParser: a small push tokenizer for XML arriving from peers. It reads
// bytes from an input source, runs a fixed state machine over them and
// reports start tags, attributes, ends of start tags, end tags, character
// data, comments, processing instructions and unknown entity references to
// handlers its owner installs. It checks that end tags match, resolves the
// five predefined entities and numeric character references and counts lines
// and columns. No DOCTYPE, no entity declarations, no encodings: bytes from
// 0x80 up pass through as character data (UTF-8 by convention).
//
// Everything it keeps is bounded: names are cut at 64 bytes, reference names
// at 32, attribute values, comments and processing instructions at 4096,
// character data is delivered in chunks of at most 1024 bytes, the names of
// one start tag's attributes (each allowed once) hold at most 4096 bytes
// together (more is an error), and at most 128 elements are open with their
// names kept. An element that would be the 129th is an error unless the
// owner's depth-limit handler takes it: then that element and everything
// inside it are skipped without events (their syntax still checked, their
// end tags counted but not compared, since no name is kept for them), and
// events resume after its end tag.
//
// Input may be suspended: when the source has no byte now, Parse returns true
// and the next call continues where this one stopped.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Os/QelStringVector.h"
#include "Types/QelTypes.h"

struct QelXmlParser;
struct QelXmlParserInput;

// Answers of an input source's read function.
enum : int {
  QEL_XMLPARSERINPUT_Byte = 0,       // a byte was delivered
  QEL_XMLPARSERINPUT_Suspended = 1,  // no byte now (any value but 0 and 2)
  QEL_XMLPARSERINPUT_Ended = 2,      // the input has ended for good
};

// Delivers one byte through `byte`. It may also point the source's `next`
// and `end` at further bytes, which the tokenizer takes before calling it
// again.
typedef int (*QelXmlParserReadFunction)(QelXmlParserInput* input, char* byte);

struct QelXmlParserInput {
  QelXmlParserReadFunction read;
  void* data;
  // Buffered bytes [next, end) not yet taken; both null when there are none.
  // While a handler runs for a buffered byte, `next` is just past that byte,
  // and setting `end` to `next` leaves the remaining bytes untaken.
  const char* next;
  const char* end;
};

QelXmlParserInput* QelXmlParserInputConstruct(QelXmlParserInput* input, QelXmlParserReadFunction read, void* data);
int QelXmlParserInputRead(QelXmlParserInput* input, char* byte);
// A source over `length` bytes that, once they are taken, ends the input
// (`final`) or suspends the parse.
QelXmlParserInput* QelXmlParserInputConstructBuffer(QelXmlParserInput* input, const char* bytes, QelSizeT length,
                                                    QelBool final);

// Handlers: strings are the tokenizer's own buffers, valid during the call.
// A false answer stops the parse; "XML: Semantic error" is then the error
// text unless the handler wrote one.
typedef QelBool (*QelXmlParserStartElementHandler)(QelXmlParser* parser, const QelString* name);
typedef QelBool (*QelXmlParserEndOfStartTagHandler)(QelXmlParser* parser, const QelString* name);
typedef QelBool (*QelXmlParserEndElementHandler)(QelXmlParser* parser, const QelString* name);
typedef QelBool (*QelXmlParserAttributeHandler)(QelXmlParser* parser, const QelString* name, const QelString* value);
typedef QelBool (*QelXmlParserCharacterDataHandler)(QelXmlParser* parser, const QelString* text);
// Context: the tokenizer's owner.
typedef QelBool (*QelXmlParserEntityReferenceHandler)(QelXmlParser* parser, const QelString* name, void* context);
typedef QelBool (*QelXmlParserCommentHandler)(QelXmlParser* parser, const QelString* text);
typedef QelBool (*QelXmlParserProcessingInstructionHandler)(QelXmlParser* parser, const QelString* target,
                                                            const QelString* data);
// An element opens beyond the depth limit (`name` as far as it is kept); true
// skips it whole, false stops the parse.
typedef QelBool (*QelXmlParserDepthLimitHandler)(QelXmlParser* parser, const QelString* name);

// What a name and an attribute value are cut at: a name or value this long
// may have been longer.
constexpr QelSizeT QEL_XMLPARSER_NAME_LIMIT = 64;
constexpr QelSizeT QEL_XMLPARSER_VALUE_LIMIT = 4096;

// The state of a tokenizer that stopped on an error or at the end of input.
constexpr QelUint8 QEL_XMLPARSER_STOPPED = 255;

struct QelXmlParser {
  QelUint tabWidth;
  QelUint line;         // from 1
  QelUint column;       // from 1; counted before a byte is acted on
  QelUint8 state;       // 0 to 28, or QEL_XMLPARSER_STOPPED
  QelString errorText;  // "XML: " and the reason of the last failure
  QelString referenceName;
  QelString name;
  QelString characterData;
  QelString attributeValue;
  QelString attributeNames;  // of the start tag being read, " a b c "
  QelString comment;
  QelString processingInstruction;
  QelVector_QelString elementStack;  // open elements, innermost last
  char quote;
  void* owner;
  QelXmlParserStartElementHandler startElementHandler;
  QelXmlParserEndOfStartTagHandler endOfStartTagHandler;
  QelXmlParserEndElementHandler endElementHandler;
  QelXmlParserAttributeHandler attributeHandler;
  QelXmlParserCharacterDataHandler characterDataHandler;
  QelXmlParserEntityReferenceHandler entityReferenceHandler;
  QelXmlParserCommentHandler commentHandler;
  QelXmlParserProcessingInstructionHandler processingInstructionHandler;
  QelXmlParserDepthLimitHandler depthLimitHandler;
  // Elements open beyond the depth limit, being skipped; 0 otherwise.
  QelSizeT skippedDepth;
  // Names of closed elements kept with their storage, so that opening an
  // element rarely allocates.
  QelVector_QelString spareNames;
};

// The tokenizer or null (nothing left allocated). Line 1, column 1, state 0,
// no handlers.
QelXmlParser* QelXmlParserConstruct(QelXmlParser* parser, QelUint tabWidth, void* owner, QelAllocator* allocator);
void QelXmlParserDestruct(QelXmlParser* parser);
// True when the input ended cleanly or is suspended; false on an error, with
// the error text set and line and column at the failing byte. A tokenizer
// that stopped starts afresh.
QelBool QelXmlParserParse(QelXmlParser* parser, QelXmlParserInput* input);
// Line 1, column 1, state 0, buffers emptied, no open element; the error
// text stays. Allowed between calls and inside handlers.
void QelXmlParserReset(QelXmlParser* parser);
const QelString* QelXmlParserGetErrorText(const QelXmlParser* parser);
QelBool QelXmlParserCopyErrorText(const QelXmlParser* parser, QelString* string);

// Each installs a handler and returns the one it replaces.
QelXmlParserStartElementHandler QelXmlParserSetStartElementHandler(QelXmlParser* parser,
                                                                   QelXmlParserStartElementHandler handler);
QelXmlParserEndOfStartTagHandler QelXmlParserSetEndOfStartTagHandler(QelXmlParser* parser,
                                                                     QelXmlParserEndOfStartTagHandler handler);
QelXmlParserEndElementHandler QelXmlParserSetEndElementHandler(QelXmlParser* parser,
                                                               QelXmlParserEndElementHandler handler);
QelXmlParserAttributeHandler QelXmlParserSetAttributeHandler(QelXmlParser* parser,
                                                             QelXmlParserAttributeHandler handler);
QelXmlParserCharacterDataHandler QelXmlParserSetCharacterDataHandler(QelXmlParser* parser,
                                                                     QelXmlParserCharacterDataHandler handler);
QelXmlParserEntityReferenceHandler QelXmlParserSetEntityReferenceHandler(QelXmlParser* parser,
                                                                         QelXmlParserEntityReferenceHandler handler);
QelXmlParserCommentHandler QelXmlParserSetCommentHandler(QelXmlParser* parser, QelXmlParserCommentHandler handler);
QelXmlParserProcessingInstructionHandler QelXmlParserSetProcessingInstructionHandler(
    QelXmlParser* parser, QelXmlParserProcessingInstructionHandler handler);
QelXmlParserDepthLimitHandler QelXmlParserSetDepthLimitHandler(QelXmlParser* parser,
                                                               QelXmlParserDepthLimitHandler handler);
