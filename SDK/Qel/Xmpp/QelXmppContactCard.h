// A received vCard (vcard-temp) taken over into a contact: its formatted
// name, nickname, telephone numbers, e-mail addresses and photo. Every
// other property of the card is skipped.
//
// The photo becomes a data: URI whose media type is found from the image's
// first bytes, not from the card's TYPE, which peers often get wrong. The
// Base64 text loses the line breaks and blanks that cards fold it with, so
// that the URI is one unbroken token.
#pragma once

#include "Client/Model/QelContact.h"
#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"
#include "Xmpp/Bindings/QelXmppVCard.h"

// Children in document order: a later FN, NICKNAME or PHOTO overwrites, TEL
// and EMAIL append. True when an FN, NICKNAME, TEL or EMAIL was taken over
// (a card with only a photo gives false); false too when the contact could
// not grow.
QelBool QelXmppContactFromVCard(QelContact* contact, const QelXmppVCard* card, QelAllocator* allocator);

// One e-mail address or telephone number with a copy of its kind words.
QelBool QelXmppContactAddEmail(QelContact* contact, const char* address, const QelVector_QelString* types);
QelBool QelXmppContactAddTelephone(QelContact* contact, const char* number, const QelVector_QelString* types);
QelBool QelXmppVCardAddType(QelVector_QelString* types, const char* type, QelAllocator* allocator);

// The media type of a Base64 image text from its first bytes; null when
// the text does not start with valid Base64.
const char* QelXmppVCardPhotoMediaType(const char* binval);
