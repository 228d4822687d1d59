#pragma once

#include "HttpRequest.h"

#include <QByteArray>

// The request head as it arrives from the client, before anything is answered.
namespace RequestHead {

// The end of the head in `buffer`: the index of the first empty line (CRLF or bare LF
// line ends), or -1 when it has not arrived yet; `terminatorLength` is set to the bytes
// from there up to the end of that empty line.
qsizetype end(const QByteArray &buffer, qsizetype *terminatorLength);

// Parses a head (without the empty line that ends it). Returns 0 when it is
// well-formed, else the status to refuse it with; the request line's parts are filled in
// as far as they could be read, for the log.
int parse(const QByteArray &head, HttpRequest *request);

} // namespace RequestHead
