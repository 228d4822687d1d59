#pragma once

#include <QString>

#include <optional>

// One entry of a section list. `section` is free text: it names one of the
// AppSection raw values or nothing at all.
struct FeedItem
{
    QString id;
    QString section;
    QString title;
    QString subtitle;
    std::optional<QString> meta;
    std::optional<QString> badge;
    std::optional<bool> unread;

    friend bool operator==(const FeedItem &, const FeedItem &) = default;
};
