#pragma once
// Web addresses as requests give them, made fit to be requested.
#include <QByteArray>
#include <QString>

namespace net {

struct WebAddress
{
    QByteArray Encoded; // the address to request (ASCII); empty when refused
    QString Refusal;    // why it cannot be requested, in libcurl's words

    [[nodiscard]] bool ok() const { return Refusal.isEmpty(); }
};

// An http or https address encoded one way throughout: the host in its ASCII form (IDNA), and in
// the user, path, query and fragment alike every byte of the UTF-8 that is a blank, a control
// character, not ASCII or not allowed in an address (" < > \ ^ ` { | }) percent-encoded, as is a
// "%" that starts no percent-encoded byte. Percent-encoded bytes and the reserved characters
// (: / ? # [ ] @ ! $ & ' ( ) * + , ; =) stay as they are. An address without a scheme gets the
// one libcurl guesses. Refused when libcurl cannot parse the result or its scheme is neither http
// nor https.
[[nodiscard]] WebAddress encodeWebAddress(const QString &Address);

} // namespace net
