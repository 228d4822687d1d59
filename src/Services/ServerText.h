#pragma once

#include "HttpGet.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

// Words that come from the other side, made safe to show a person: one line, no
// control characters, no more than a server's short note.
namespace ServerText {

// The longest body read as the server's reason.
constexpr qsizetype maxReasonBytes = 1024;

// `bytes` as UTF-8 in one line: line breaks and tabs become a space, other control and
// bidirectional formatting characters are dropped, runs of spaces fold into one. Absent
// when the bytes are not UTF-8 text (a NUL, an invalid sequence) or hold nothing.
std::optional<QString> oneLine(QByteArrayView bytes);

// The body of `response` when it is a short plain-text note (text/plain, at most
// maxReasonBytes), as one line.
std::optional<QString> plainReason(const HttpGet::Response &response);

// Whether the body claims to be JSON (application/json or a +json type).
bool isJson(const HttpGet::Response &response);

// An HTTP date (IMF-fixdate, as Last-Modified carries it) in UTC; absent when unreadable.
std::optional<QDateTime> httpDate(QByteArrayView value);

} // namespace ServerText
