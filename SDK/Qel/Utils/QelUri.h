// QelUri: a URI split into its parts, each stored percent-decoded ("+" reads
// as a space), together with its text. The recognised shape is
//   scheme "://" [user [":" password] "@"] host [":" port] [";" parameters]
//   ["/" path] ["?" query] ["#" fragment]
// or scheme ":" path without an authority ("mailto:someone"). A host in
// brackets ("[::1]:80") is an IPv6 address; a host containing ":" is written
// back in brackets. The password is never kept.
//
// After construction a URI only grows (parameters, path segments, query
// parameters); every addition rebuilds the stored text, which is the raw form
// (decoded parts joined by the separators). An encoded form, with every part
// percent-encoded outside the unreserved characters, is made on request.
// Every page request reaches the script bridge as such a URI.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Os/QelStringPair.h"
#include "Os/QelVector.h"
#include "Utils/QelUriPathSegment.h"

struct QelUri {
  QelString scheme;
  QelString user;
  QelString host;
  QelUint port;           // 0: no port
  QelString hostPort;     // "host:port", built on first request by QelUriGetHostPort
  QelUint hostPortValid;  // 0 until hostPort is built
  QelVector_QelUriPathSegment pathSegments;
  QelVector_QelPair_QelString__QelString parameters;  // the ";" parameters behind the authority
  QelVector_QelPair_QelString__QelString queryParameters;
  QelString fragment;
  QelString text;           // the raw text
  QelAllocator* allocator;  // of every string and vector above
};

// Construction (null when memory runs out, with everything built undone).
QelUri* QelUriConstructDefault(QelUri* uri, QelAllocator* allocator);
QelUri* QelUriConstructCStr(QelUri* uri, const char* text, QelAllocator* allocator);
// From parts, each a NUL-terminated text (empty, or null, when absent); path,
// parameters and query are split as in a URI text, and every part is decoded.
QelUri* QelUriConstruct(QelUri* uri, const char* scheme, const char* user, const char* host, QelUint port,
                        const char* parameters, const char* path, const char* query, const char* fragment,
                        QelAllocator* allocator);
QelUri* QelUriConstructCopy(QelUri* uri, const QelUri* source);
void QelUriDestruct(QelUri* uri);
// Null, with the URI unchanged, when memory runs out.
QelUri* QelUriAssign(QelUri* uri, const QelUri* source);

// Scheme and host compare ignoring ASCII case, everything else exactly.
QelBool QelUriEqual(const QelUri* uri, const QelUri* other);
// Field by field: scheme, user, host, port, query, parameters, path, fragment.
QelBool QelUriLess(const QelUri* uri, const QelUri* other);
// Consistent with QelUriEqual: the text's hash with ASCII case folded.
QelUint QelUriHash(const QelUri* uri);

// Access. C-text forms return "" for an empty part and null for an absent one.
const QelString* QelUriGetString(const QelUri* uri);
const char* QelUriGetCStr(const QelUri* uri);
// host ":" port, the port always written; built once. Null when memory runs out.
const QelString* QelUriGetHostPort(QelUri* uri);
// Replaces out by [user "@"] host [":" port], the port only when not 0.
QelString* QelUriGetAuthority(const QelUri* uri, QelString* out);
// The same text, or the URI's text, into a character buffer; return the length
// the whole text needs.
QelSizeT QelUriPrintAuthority(const QelUri* uri, char* buffer, QelSizeT capacity);
QelSizeT QelUriPrint(const QelUri* uri, char* buffer, QelSizeT capacity);

const char* QelUriGetParameterCStr(const QelUri* uri, const char* name);
const QelString* QelUriFindParameter(const QelUri* uri, const char* name);
QelSizeT QelUriGetPathSegmentCount(const QelUri* uri);
const char* QelUriGetPathSegmentCStr(const QelUri* uri, QelSizeT index);
const QelString* QelUriGetPathSegment(const QelUri* uri, QelSizeT index);
const char* QelUriGetPathSegmentParameterCStr(const QelUri* uri, QelSizeT index, const char* name);
const QelString* QelUriFindPathSegmentParameter(const QelUri* uri, QelSizeT index, const char* name);
QelSizeT QelUriGetQueryParameterCount(const QelUri* uri);
// The index must be below the count.
const QelPair_QelString__QelString* QelUriGetQueryParameter(const QelUri* uri, QelSizeT index);
const char* QelUriGetQueryParameterNameCStr(const QelUri* uri, QelSizeT index);
// The value of the first query parameter with exactly this name, or null:
// how the script bridge reads every argument.
const char* QelUriGetQueryParameterCStr(const QelUri* uri, const char* name);
const QelString* QelUriFindQueryParameter(const QelUri* uri, const char* name);

// Adding: each decodes its inputs, appends and rebuilds the text; on failure
// (false or 0) the URI keeps its previous content.
QelBool QelUriAddParameter(QelUri* uri, const char* name, const char* value);
QelBool QelUriAddQueryParameter(QelUri* uri, const char* name, const char* value);
// The segment text may carry its own ";" or "&" parameters. Returns the new
// segment count, or 0.
QelSizeT QelUriAppendPathSegment(QelUri* uri, const char* segment);
// False also when the index is not below the segment count.
QelBool QelUriAddPathSegmentParameter(QelUri* uri, QelSizeT index, const char* name, const char* value);

// Formatting, raw or percent-encoded. All return false (or 0) when `out`
// cannot grow.
// Replaces out by the URI's text.
QelBool QelUriFormat_(const QelUri* uri, QelString* out, QelBool encode);
// Appends the part after the authority: the path from segment `firstSegment`
// on, the query and the fragment.
QelBool QelUriAppendPathQueryFragment(const QelUri* uri, QelSizeT firstSegment, QelString* out, QelBool encode);
// Appends the segment names joined by "/", without a leading "/" and without
// their parameters; returns the segment count.
QelSizeT QelUriAppendPath(const QelUri* uri, QelString* out, QelBool encode);
// Empties out and gives it the stored text or, without the flag, a freshly
// formatted raw text (the two are equal); null on failure.
QelString* QelUriToString(const QelUri* uri, QelString* out, QelBool useStoredText);
// With the flag appends the stored text to out; without it replaces out by a
// freshly formatted raw text.
QelBool QelUriFormat(const QelUri* uri, QelString* out, QelBool useStoredText);

QEL_VECTOR_DECLARE(QelUri)
QEL_VECTOR_DECLARE_EQUAL(QelUri)
QEL_VECTOR_DECLARE_LESS(QelUri)
