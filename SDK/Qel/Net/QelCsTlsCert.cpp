#include "Net/QelCsTlsCert.h"

#include "Net/QelCsTlsModule.h"
#include "Os/QelLog.h"

#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstring>

namespace {

// An IP address in network order; length 0 when the text is not a literal.
struct IpAddressBytes {
  QelUint8 bytes[16];
  QelSizeT length;
};

// Accepts "a.b.c.d", an IPv6 literal and an IPv6 literal in brackets.
IpAddressBytes ParseIpLiteral(const char* text, QelSizeT length) {
  IpAddressBytes address = {};
  if (length >= 2 && text[0] == '[' && text[length - 1] == ']') {
    ++text;
    length -= 2;
  }
  char literal[INET6_ADDRSTRLEN + 1];
  if (length == 0 || length >= sizeof literal || std::memchr(text, '\0', length) != nullptr) return address;
  std::memcpy(literal, text, length);
  literal[length] = '\0';
  if (inet_pton(AF_INET, literal, address.bytes) == 1) {
    address.length = 4;
  } else if (inet_pton(AF_INET6, literal, address.bytes) == 1) {
    address.length = 16;
  }
  return address;
}

QelBool SameAddress(const IpAddressBytes& a, const QelUint8* bytes, QelSizeT length) {
  return a.length != 0 && a.length == length && std::memcmp(a.bytes, bytes, length) == 0;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

QelBool EqualIgnoringCase(const char* a, const char* b, QelSizeT length) {
  for (QelSizeT i = 0; i < length; ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

QelBool MatchName(const char* host, QelSizeT hostLength, const char* pattern, QelSizeT patternLength) {
  if (std::memchr(pattern, '*', patternLength) == nullptr) {
    return patternLength == hostLength && EqualIgnoringCase(pattern, host, hostLength);
  }
  // "*.rest": the star takes the host's whole first label, which must not be empty.
  if (patternLength < 3 || pattern[0] != '*' || pattern[1] != '.' ||
      std::memchr(pattern + 1, '*', patternLength - 1) != nullptr) {
    return false;
  }
  if (ParseIpLiteral(host, hostLength).length != 0) return false;
  const char* firstDot = static_cast<const char*>(std::memchr(host, '.', hostLength));
  if (firstDot == nullptr || firstDot == host) return false;
  const QelSizeT restLength = hostLength - static_cast<QelSizeT>(firstDot - host);
  return restLength == patternLength - 1 && EqualIgnoringCase(firstDot, pattern + 1, restLength);
}

QelBool CompareIpHost(const IpAddressBytes& host, const char* name, QelSizeT length) {
  const IpAddressBytes named = ParseIpLiteral(name, length);
  return SameAddress(host, named.bytes, named.length);
}

}  // namespace

QelBool QelCsTlsCertCompareHostName(const char* hostName, const char* dnsName, QelSizeT dnsNameLength) {
  if (dnsName == nullptr || dnsNameLength == 0 || hostName == nullptr) return false;
  if (MatchName(hostName, std::strlen(hostName), dnsName, dnsNameLength)) return true;
  QEL_LOG(QEL_LOGLEVEL_Debug, QelCsTlsGetLogCategory(),
          "TlsCertCompareHostName: comparison failed (hostName=%s, dnsName=%.*s).", hostName,
          static_cast<int>(dnsNameLength), dnsName);
  return false;
}

QelBool QelCsTlsCertVerifySubjectAltNameDns(X509* certificate, const QelString* hostName) {
  GENERAL_NAMES* names =
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
  if (names == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Debug, QelCsTlsGetLogCategory(),
            "TlsCertVerifySubjectAltNameDns: certificate does not have a subjectAltName extention, verification "
            "failed.");
    return false;
  }
  const char* host = QelStringCStr(hostName);
  const IpAddressBytes hostAddress = ParseIpLiteral(host, QelStringLength(hostName));
  QelBool matched = false;
  QelBool readError = false;
  int dnsFound = 0;
  const int count = sk_GENERAL_NAME_num(names);
  for (int i = 0; i < count && !matched; ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    if (name == nullptr) {
      readError = true;
      break;
    }
    if (name->type == GEN_IPADD && hostAddress.length != 0) {
      matched = SameAddress(hostAddress, ASN1_STRING_get0_data(name->d.iPAddress),
                            static_cast<QelSizeT>(ASN1_STRING_length(name->d.iPAddress)));
    } else if (name->type == GEN_DNS && hostAddress.length == 0) {
      ++dnsFound;
      matched = QelCsTlsCertCompareHostName(host, reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                                            static_cast<QelSizeT>(ASN1_STRING_length(name->d.dNSName)));
    }
  }
  GENERAL_NAMES_free(names);
  if (readError) {
    QEL_LOG(QEL_LOGLEVEL_Error, QelCsTlsGetLogCategory(),
            "TlsCertVerifySubjectAltNameDns: error reading name list, verification failed.");
    return false;
  }
  if (!matched) {
    QEL_LOG(QEL_LOGLEVEL_Debug, QelCsTlsGetLogCategory(),
            "TlsCertVerifySubjectAltNameDns: verification failed (dnsFound=%d).", dnsFound);
  }
  return matched;
}

QelBool QelCsTlsCertVerifyCommonName(X509* certificate, const QelString* hostName) {
  const X509_NAME* subject = X509_get_subject_name(certificate);
  if (subject == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Debug, QelCsTlsGetLogCategory(),
            "TlsCertVerifyCommonName: certificate does not have a subjectName field, verification failed.");
    return false;
  }
  const char* host = QelStringCStr(hostName);
  const IpAddressBytes hostAddress = ParseIpLiteral(host, QelStringLength(hostName));
  int commonNameFound = 0;
  const int count = X509_NAME_entry_count(subject);
  for (int i = 0; i < count; ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, i);
    if (entry == nullptr) {
      QEL_LOG(QEL_LOGLEVEL_Error, QelCsTlsGetLogCategory(),
              "TlsCertVerifyCommonName: error reading subjectName list, verification failed.");
      return false;
    }
    if (OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)) != NID_commonName) continue;
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
    if (value == nullptr) {
      QEL_LOG(QEL_LOGLEVEL_Error, QelCsTlsGetLogCategory(),
              "TlsCertVerifyCommonName: error reading subjectName field, verification failed.");
      return false;
    }
    ++commonNameFound;
    const char* name = reinterpret_cast<const char*>(ASN1_STRING_get0_data(value));
    const QelSizeT length = static_cast<QelSizeT>(ASN1_STRING_length(value));
    const QelBool matched = hostAddress.length != 0 ? CompareIpHost(hostAddress, name, length)
                                                    : QelCsTlsCertCompareHostName(host, name, length);
    if (matched) return true;
  }
  QEL_LOG(QEL_LOGLEVEL_Debug, QelCsTlsGetLogCategory(),
          "TlsCertVerifyCommonName: verification failed (commonNameFound=%d).", commonNameFound);
  return false;
}

QelBool QelCsTlsCertVerifyHostName(X509* certificate, const QelString* hostName) {
  if (certificate == nullptr || hostName == nullptr || QelStringIsEmpty(hostName)) return false;
  if (QelCsTlsCertVerifySubjectAltNameDns(certificate, hostName)) return true;
  return QelCsTlsCertVerifyCommonName(certificate, hostName);
}
