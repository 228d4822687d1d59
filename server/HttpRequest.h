#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

// A parsed request head. The body, if any, is never read.
struct HttpRequest
{
    QByteArray method;
    QByteArray target; // as sent
    QByteArray path; // target without the query
    QByteArray version;
    QList<std::pair<QByteArray, QByteArray>> headers;
};
