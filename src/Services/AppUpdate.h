#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

// A newer version than the running one, as the update feed announced it.
struct AppUpdate
{
    QString version;
    QString notes;
    std::optional<QUrl> downloadURL;
    std::optional<QUrl> appStoreURL;

    const QString &id() const;
    // What a "Download" button opens: the download address, else the store address.
    std::optional<QUrl> downloadTarget() const;

    friend bool operator==(const AppUpdate &, const AppUpdate &) = default;
};

Q_DECLARE_METATYPE(AppUpdate)
Q_DECLARE_METATYPE(std::optional<AppUpdate>)
