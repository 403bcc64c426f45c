// XMPP addresses (node@domain/resource): preparation for comparison, splitting
// into parts and the bare form. An address is split at its first "/" into the
// address proper and the resource, and the address proper at its first "@"
// into node and domain, so a node-less address may carry "@" in its resource.
// Plain ASCII parts take a fast path (node and domain folded to lower case);
// others go through the string-preparation mappings and normalisation. The
// resource is trimmed of blanks; one of blanks only is refused, and so is a
// domain holding "@".
//
// Every function may be called from any thread. Failures (bad UTF-8, a
// failing mapping, an all-blank resource, no memory) return false or null and
// leave an in-place address unchanged.
#pragma once

#include "Os/QelString.h"
#include "Types/QelTypes.h"

// The address module: the utilities and the XML runtime, use-counted.
QelBool QelXmppJidInitialize(void);
void QelXmppJidUninitialize(void);

// Fills the wanted (non-null) outputs with the prepared parts; bare is
// node "@" domain, without "@" for an empty node.
QelBool QelXmppJidSplit(const QelString* address, QelString* bare, QelString* node, QelString* domain,
                        QelString* resource);
// In place: node, "@" (with a node), domain, then "/" resource when the
// resource is not empty.
QelBool QelXmppJidPrepare(QelString* address);
// A prepared copy with the address's allocator; null (out destroyed) on failure.
QelString* QelXmppJidConstructPrepared(QelString* out, const QelString* address);
// In place: drops the resource, then folds an ASCII address or prepares any other.
QelBool QelXmppJidMakeBare(QelString* address);
// Whether node and resource pass the identifier and free-form checks; the
// domain is not examined.
QelBool QelXmppJidIsValid(const QelString* address);
// One part, given as a byte range of text, prepared into out (which may be text).
QelBool QelXmppJidPrepareNode(QelString* out, const QelString* text, QelSizeT position, QelSizeT count);
QelBool QelXmppJidPrepareDomain(QelString* out, const QelString* text, QelSizeT position, QelSizeT count);
QelBool QelXmppJidPrepareResource(QelString* out, const QelString* text, QelSizeT position, QelSizeT count);
