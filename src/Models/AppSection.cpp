#include "AppSection.h"

#include <QCoreApplication>
#include <QHashFunctions>

using namespace Qt::StringLiterals;

AppSection::AppSection(Case value)
    : m_value(value)
{ }

const std::array<AppSection, 4> &AppSection::allCases()
{
    static const std::array<AppSection, 4> cases { files, shared, recent, storage };
    return cases;
}

std::optional<AppSection> AppSection::fromRawValue(QStringView rawValue)
{
    for (const AppSection section : allCases())
        if (rawValue == section.rawValue())
            return section;
    return std::nullopt;
}

AppSection::Case AppSection::value() const
{
    return m_value;
}

QString AppSection::rawValue() const
{
    switch (m_value) {
    case files:
        return u"Files"_s;
    case shared:
        return u"Shared"_s;
    case recent:
        return u"Recent"_s;
    case storage:
        return u"Storage"_s;
    }
    Q_UNREACHABLE();
    return QString();
}

QString AppSection::id() const
{
    return rawValue();
}

QString AppSection::title() const
{
    return rawValue();
}

QString AppSection::localizedTitle() const
{
    switch (m_value) {
    case files:
        //: A section: the user's files.
        return QCoreApplication::translate("AppSection", "Files");
    case shared:
        //: A section: the files shared with or by the user.
        return QCoreApplication::translate("AppSection", "Shared");
    case recent:
        //: A section: the files changed lately.
        return QCoreApplication::translate("AppSection", "Recent");
    case storage:
        //: A section: the storage buckets.
        return QCoreApplication::translate("AppSection", "Storage");
    }
    Q_UNREACHABLE();
    return QString();
}

QString AppSection::icon() const
{
    switch (m_value) {
    case files:
        return u"doc"_s;
    case shared:
        return u"person.crop.circle.badge.checkmark"_s;
    case recent:
        return u"clock"_s;
    case storage:
        return u"internaldrive"_s;
    }
    Q_UNREACHABLE();
    return QString();
}

QString AppSection::itemNoun() const
{
    switch (m_value) {
    case files:
    case shared:
    case recent:
        return u"File"_s;
    case storage:
        return u"Bucket"_s;
    }
    Q_UNREACHABLE();
    return QString();
}

QList<FeedItem> AppSection::items(const AppSnapshot &from) const
{
    // Plain code-unit equality: the raw values are ASCII letters, which no other sequence of
    // characters is canonically equivalent to, so this is also Unicode canonical equality.
    const QString raw = rawValue();
    QList<FeedItem> result;
    for (const FeedItem &item : from.items)
        if (item.section == raw)
            result.append(item);
    return result;
}

size_t qHash(AppSection section, size_t seed)
{
    return qHash(section.rawValue(), seed);
}
