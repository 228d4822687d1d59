/*
 * Builds a fixed set of dashboard figures and feed rows in code and hands them out as one shared,
 * read-only object. The four metrics take their captions from the section titles, while the rows
 * come from a small local table with one entry per section, which a loop expands into three items
 * each, twelve in all.
 */
#include "DemoData.h"

#include "Models/AppSection.h"

using namespace Qt::StringLiterals;

namespace {

AppSnapshot makeSnapshot()
{
    AppSnapshot snapshot;
    snapshot.ownerName = u"Orvik"_s;
    snapshot.headline = u"Secure cloud storage for everything."_s;
    // Each figure is labelled with the title of its section.
    const auto title = [](AppSection::Case section) { return AppSection(section).title(); };
    snapshot.metrics = {
        { u"m0"_s, title(AppSection::files), u"248"_s, u"total"_s },
        { u"m1"_s, title(AppSection::shared), u"18"_s, u"with others"_s },
        { u"m2"_s, title(AppSection::storage), u"42 GB"_s, u"of 100 GB"_s },
        { u"m3"_s, title(AppSection::recent), u"6"_s, u"this week"_s },
    };

    const QString sharedBy = QString::fromUtf8("Shared by Idrelle \u00B7 2.1 MB");
    const QString folderSize = QString::fromUtf8("18 GB \u00B7 412 files");
    const QString yesterday = u"Yesterday"_s;
    const QString spreadsheet = u"Q2-forecast.xlsx"_s;
    const QString folder = u"Marketing assets"_s;

    // Holds the texts that the three rows of one section have in common; the loop adds what
    // differs between them, the id and the number in the title.
    struct Section
    {
        AppSection section;
        QString title;
        QString subtitle;
        QString meta;
    };
    const Section sections[] = {
        { AppSection::files, spreadsheet, sharedBy, yesterday },
        { AppSection::shared, spreadsheet, sharedBy, yesterday },
        { AppSection::recent, spreadsheet, sharedBy, yesterday },
        // Storage rows carry an empty meta, not a missing one.
        { AppSection::storage, folder, folderSize, QString() },
    };
    for (const Section &section : sections) {
        const QString name = section.section.rawValue();
        for (int i = 0; i < 3; ++i) {
            FeedItem item;
            item.id = name.toLower() + u'-' + QString::number(i);
            item.section = name;
            // The first row keeps the plain title and the others count from 2: "Marketing assets",
            // "Marketing assets (2)", "Marketing assets (3)". The id counts from 0 instead, so it
            // ends in -0, -1 and -2.
            item.title = i == 0 ? section.title : section.title + u" ("_s + QString::number(i + 1) + u')';
            item.subtitle = section.subtitle;
            item.meta = section.meta;
            item.unread = false;
            snapshot.items.append(item);
        }
    }
    return snapshot;
}

} // namespace

const AppSnapshot &DemoData::snapshot()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const AppSnapshot demo = makeSnapshot();
    return demo;
}
