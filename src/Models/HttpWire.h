#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Small facts of HTTP that the app, the server and the tools share.
namespace HttpWire {

// The port an address of `scheme` names when it names none: 443 for https, 80 for http
// (in any case); -1 for any other scheme.
int defaultPort(QStringView scheme);

// A host as it stands in an address or beside a port: an IPv6 address in brackets.
QString bracketedHost(const QString &host);
// "host:port" as a person types it ("127.0.0.1:8084", "[::1]:8084"); the host alone for
// a negative port.
QString hostAndPort(const QString &host, int port);

// Whether a body fell short of the length its headers announced. A connection closed
// mid-body is not always reported as an error, so a short body is the sign. An encoded
// body arrives decoded, and its announced length is the encoded one: it says nothing.
bool isCutShort(qint64 received, std::optional<qint64> announcedLength, QByteArrayView contentEncoding);

// The standard reason phrase of a status ("Not Found"); "Status" for one not listed,
// since no client may depend on the phrase.
QByteArray reasonPhrase(int status);

} // namespace HttpWire
