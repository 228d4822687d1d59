#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// The update feed as decoded; private to the update service. Field names mirror the
// feed's keys.
struct UpdateFeed
{
    QString version;
    std::optional<QString> notes;
    std::optional<QString> downloadUrl;
    std::optional<QString> appStoreUrl;

    // Strict decoding with the snake-case key conversion; throws DecodingError.
    static UpdateFeed decode(QByteArrayView json);
};
