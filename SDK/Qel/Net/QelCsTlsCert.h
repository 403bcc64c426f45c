// Whether a server certificate belongs to the host the client meant to
// reach. Names are taken from the subjectAltName extension first and then
// from the subject's common names. A wildcard stands only for a whole,
// non-empty left-most label; a host given as an IP address literal is
// compared as an address with the certificate's IP entries and never
// matches a wildcard.
#pragma once

#include "Os/QelString.h"
#include "Types/QelTypes.h"

#include <openssl/x509.h>

// False without a certificate or with a missing or empty host name.
QelBool QelCsTlsCertVerifyHostName(X509* certificate, const QelString* hostName);
QelBool QelCsTlsCertVerifySubjectAltNameDns(X509* certificate, const QelString* hostName);
QelBool QelCsTlsCertVerifyCommonName(X509* certificate, const QelString* hostName);
// Compares one certificate name (bytes, not terminated) with a host name.
QelBool QelCsTlsCertCompareHostName(const char* hostName, const char* dnsName, QelSizeT dnsNameLength);
