// QelXsdParser: the schema-driven reader. It owns a QelXmlParser, turns its
// events into element records with resolved namespaces and walks a binding's
// descriptor graph with a stack of frames (QelXsdStackFrame.h), building
// values only through the descriptors' callbacks.
//
// One-shot: a whole document is parsed and the value of its document element
// returned. Streaming: a long-lived reader is fed an open-ended stream; the
// start callback sees the stream's start tag, element callbacks see each
// finished element of interest while parsing goes on, and an error inside a
// streamed element drops that element and reading resumes after it.
//
// Everything read comes from peers, so memory is bounded: at most
// QEL_XSDPARSER_MAX_FRAMES frames, and the text collected for one element
// (character data, kept markup, attributes of one start tag) is capped by a
// setting; exceeding either fails that element like any other error. So do
// a name or attribute value as long as the tokenizer keeps, which may have
// been cut, and nesting deeper than it keeps names for.
//
// A reader is driven by one thread at a time; only the callback maps are
// shared, under the reader's lock.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Os/QelStringMap.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"
#include "Xml/QelXmlParser.h"
#include "Xml/QelXsdDescriptors.h"
#include "Xml/QelXsdHandle.h"
#include "Xml/QelXsdParserFlags.h"

struct QelXsdParser;
struct QelXsdStackFrame;

enum : QelUint {
  QEL_XSDPARSERSTATE_Ok = 0,
  QEL_XSDPARSERSTATE_Error = 1,
  QEL_XSDPARSERSTATE_ResetPending = 2,
  QEL_XSDPARSERSTATE_Recovering = 3,
};

constexpr QelUint QEL_XSDPARSER_MAX_FRAMES = 200;
// The default cap of the text collected for one element.
constexpr QelSizeT QEL_XSDPARSER_DEFAULT_MAX_TEXT = 16 * 1024 * 1024;

// One attribute of a start tag.
struct QelXsdParserAttribute {
  QelString name;
  QelString value;
  QelUint hash;  // name hash of the name
};
QEL_VECTOR_DECLARE(QelXsdParserAttribute)

// One start tag, built from the tokenizer's events.
struct QelXsdParserElement {
  QelString qualifiedName;  // as in the tag
  QelString localName;      // after the first ':' up to a further ':' or the end
  QelUint localNameHash;
  QelBool hasPrefix;
  QelString prefix;
  QelVector_QelXsdParserAttribute attributes;  // document order, namespace declarations excluded
  // Attributes past `attributes.end` up to here are still constructed, kept
  // with their storage from an earlier start tag so that the next one
  // rarely allocates.
  QelXsdParserAttribute* attributesBuilt;
  QelBool hasDefaultNamespace;
  QelString defaultNamespace;
  QelBool namespaceResolved;  // the namespace is known
  QelString namespaceUri;
  // From the tag's xmlns:prefix attributes; built with the first of them.
  QelBool hasPrefixDeclarations;
  QelUnordered_QelString__QelString prefixDeclarations;
  QelXsdParser* parser;
  // The number of open elements, this one included: tells its own end tag
  // from the end tag of a nested element of the same name.
  QelSizeT depth;
  QelSizeT attributeBytes;         // names and values of the start tag, against the text cap
  QelBool namespaceLookedUp;       // the open elements were searched for the namespace already
  QelXsdParserElement* nextSpare;  // the reader's list of records kept for reuse
};

// After the attributes of an element of complex type whose declared name has
// a start callback (and whose type has an attribute particle).
typedef void (*QelXsdParserStartCallback)(QelXsdParser* parser, const char* elementName, const char* typeName,
                                          void* value, void* userData);
// When an element matched through a particle with the streamed flag, or a
// streamed element, is finished. Clearing *keep stops the value from being
// stored into its parent; the value is destroyed afterwards either way.
typedef void (*QelXsdParserElementCallback)(QelXsdParser* parser, const char* elementName, const char* namespaceUri,
                                            const char* typeName, void* value, QelBool* keep, void* userData);
// When the document element is finished, with the value of its particle's
// holder, which the reader destroys afterwards.
typedef void (*QelXsdParserCompletionCallback)(QelXsdParser* parser, void* value, void* userData);

// A remembered answer of a callback map (see QelXsdParser::callbackMemo).
struct QelXsdParserCallbackMemo {
  const char* namespaceUri;  // null for a start callback
  const char* name;          // null for an empty entry
  void* callback;
  QelUint generation;
};
constexpr QelUint QEL_XSDPARSER_CALLBACK_MEMO = 16;

// A name a stream's content was found to name among the stream's children
// (see QelXsdParser::namesMemo). Names and namespaces too long for the
// entry are not remembered.
struct QelXsdParserNamesMemo {
  const QelXsdParticle* content;  // null for an empty entry
  QelUint hash;                   // of the local name
  QelBool qualified;              // the namespace had to match too
  char name[32];
  char namespaceUri[64];  // when qualified
};
constexpr QelUint QEL_XSDPARSER_NAMES_MEMO = 4;

// The default record of a required nested record (see
// QelXsdParser::sharedParts).
struct QelXsdParserSharedPart {
  const void* model;  // the record's description; null for an empty entry
  QelXsdHandle handle;
};
constexpr QelUint QEL_XSDPARSER_SHARED_PARTS = 16;

struct QelXsdParser {
  QelUint state;
  QelXsdStackFrame* frames[QEL_XSDPARSER_MAX_FRAMES];
  QelUint frameCount;
  QelXmlParser tokenizer;
  QelBool nonStrict;
  QelAllocator* allocator;
  void* rootValue;  // the last completed document element without a completion callback
  QelXsdParserCompletionCallback completionCallback;
  void* completionData;
  const QelXsdParticle* const* rootParticle;
  void* userData;
  QelUnordered_QelString__QelVoidPtr elementCallbacks;  // "namespace#name" -> callback
  QelUnordered_QelString__QelVoidPtr startCallbacks;    // local name -> callback
  QelUint flags;
  QelMutex lock;  // guards the two callback maps
  QelXsdParserElement* pendingElement;
  QelSizeT maxTextLength;
  // While recovering: the depth of an element skipped whole, 0 otherwise.
  QelSizeT skipDepth;
  QelXsdParserElement* spareElements;
  QelUint spareElementCount;
  QelXsdStackFrame* spareFrames;
  QelUint spareFrameCount;
  // The maps' answers for the names of descriptors (static strings, told
  // apart by address), so that an element spares the lock and the hashing.
  // An entry holds while callbackGeneration, which every registration moves
  // on, is the one it was made under.
  QelXsdParserCallbackMemo callbackMemo[QEL_XSDPARSER_CALLBACK_MEMO];
  QelUint callbackGeneration;
  // The stanza names last found in a stream's content: a stream repeats a
  // handful, and its content lists many. Descriptors never change, so an
  // entry holds for the reader's life; replaced in turn.
  QelXsdParserNamesMemo namesMemo[QEL_XSDPARSER_NAMES_MEMO];
  QelUint namesMemoNext;
  // Required nested records an element leaves out hold their defaults: one
  // record per description, made once and never changed (records are
  // copied before they change), shared by every record this reader makes.
  QelXsdParserSharedPart sharedParts[QEL_XSDPARSER_SHARED_PARTS];
};

// The reader or null. State Ok, no frames, strict, no callbacks, the default
// text cap.
QelXsdParser* QelXsdParserConstruct(QelXsdParser* parser, const QelXsdParticle* const* rootParticle, QelUint flags,
                                    QelAllocator* allocator);
// Destroys every frame (top first, without handing values on), the value of
// an untaken document element, the tokenizer, the lock and the maps.
void QelXsdParserDestruct(QelXsdParser* parser);

// One-shot parse: the value of the document element's particle holder, owned
// by the caller, or null. A buffer without '<' is taken as XML escaped once
// ("&lt;", "&amp;" and "&quot;" are turned back). Clears the completion
// callback first and starts from a clean reader.
void* QelXsdParserParse(QelXsdParser* parser, const char* buffer, QelSizeT length);
void* QelXsdParserParseString(QelXsdParser* parser, const QelString* string);
void* QelXsdParserParseCStr(QelXsdParser* parser, const char* text);
// With a reader of flags 0 on the caller's stack.
void* QelXsdParseBuffer(const char* buffer, QelSizeT length, const QelXsdParticle* const* rootParticle,
                        QelAllocator* allocator);
void* QelXsdParseString(const char* text, const QelXsdParticle* const* rootParticle, QelAllocator* allocator);

// Streaming: carries out a pending reset and parses what the source
// delivers. False, and state Error, when the tokenizer fails.
QelBool QelXsdParserParseStream(QelXsdParser* parser, QelXmlParserInput* input);
// Resets the tokenizer; the frames are discarded at the next event or stream
// run. Callbacks may call it.
void QelXsdParserReset(QelXsdParser* parser);
// When a reset is pending: destroys the untaken document value and all
// frames; state Ok.
void QelXsdParserDoPendingReset(QelXsdParser* parser);

// Lenient: undeclared attributes are logged as a warning and skipped.
void QelXsdParserSetNonStrict(QelXsdParser* parser, QelBool nonStrict);
QelBool QelXsdParserGetNonStrict(const QelXsdParser* parser);
void QelXsdParserSetUserData(QelXsdParser* parser, void* userData);
void QelXsdParserSetCompletionCallback(QelXsdParser* parser, QelXsdParserCompletionCallback callback, void* data);
void QelXsdParserGetCompletionCallback(const QelXsdParser* parser, QelXsdParserCompletionCallback* callback,
                                       void** data);
// Registers or replaces; false when the entry cannot be stored.
QelBool QelXsdParserSetStartCallback(QelXsdParser* parser, const char* localName, QelXsdParserStartCallback callback);
// Under the key "namespace#name" (a null namespace counts as "").
QelBool QelXsdParserSetElementCallback(QelXsdParser* parser, const char* localName, const char* namespaceUri,
                                       QelXsdParserElementCallback callback);
// The namespace bound to the prefix by the innermost open element that
// declares it; null, with an error logged, when none does.
const char* QelXsdParserGetNsPrefixMapping(QelXsdParser* parser, const char* prefix);
// The default namespace of the innermost open element that declares one, or null.
const char* QelXsdParserGetDefaultNamespace(QelXsdParser* parser);
QelAllocator* QelXsdParserGetAllocator(const QelXsdParser* parser);
QelXsdParserElement* QelXsdParserGetPendingElement(const QelXsdParser* parser);
// The cap of the text collected for one element, in bytes.
void QelXsdParserSetMaxTextLength(QelXsdParser* parser, QelSizeT bytes);
QelSizeT QelXsdParserGetMaxTextLength(const QelXsdParser* parser);
void QelXsdParserLock(QelXsdParser* parser);
void QelXsdParserUnlock(QelXsdParser* parser);
