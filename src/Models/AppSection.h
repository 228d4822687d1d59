#pragma once

#include "AppSnapshot.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The four content sections, in the order the sidebar and the dashboard show them.
class AppSection
{
public:
    enum Case
    {
        files,
        shared,
        recent,
        storage,
    };

    AppSection(Case value); // NOLINT(google-explicit-constructor): a section is its case

    static const std::array<AppSection, 4> &allCases();
    // Exact, case-sensitive match of a raw value ("Files", ...); anything else is no case.
    static std::optional<AppSection> fromRawValue(QStringView rawValue);

    Case value() const;
    QString rawValue() const;
    QString id() const;
    QString title() const;
    // The title in the user's language, for the screens; title() itself stays the raw value.
    QString localizedTitle() const;
    QString icon() const;
    QString itemNoun() const;

    // The snapshot's items whose section equals this raw value, in snapshot order.
    QList<FeedItem> items(const AppSnapshot &from) const;

    friend bool operator==(AppSection, AppSection) = default;

private:
    Case m_value;
};

size_t qHash(AppSection section, size_t seed = 0);
