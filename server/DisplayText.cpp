/*
 * Turns sizes, counts, names and dates into the short texts that people read. language() maps a
 * tag to one of three languages, and the other functions pick units, plural forms and separators
 * by it. Number grouping and month names come from fixed locales, so the system's own locale does
 * not change the output.
 */
#include "DisplayText.h"

#include <QLocale>
#include <QStringDecoder>
#include <QTimeZone>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Built on first use and kept until the program ends, so the reference stays good.
const QLocale &english()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

const QLocale &locale(DisplayText::Language language)
{
    static const QLocale german(QLocale::German, QLocale::Germany);
    static const QLocale french(QLocale::French, QLocale::France);
    switch (language) {
    case DisplayText::Language::German:
        return german;
    case DisplayText::Language::French:
        return french;
    case DisplayText::Language::English:
        break;
    }
    return english();
}

} // namespace

namespace DisplayText {

Language language(QStringView tag)
{
    // Only a hyphen ends the primary part: "de-CH" gives "de", while "de_CH" stays whole and falls
    // through to English.
    const QStringView primary = tag.left(tag.indexOf(u'-') < 0 ? tag.size() : tag.indexOf(u'-'));
    if (primary.compare(u"de", Qt::CaseInsensitive) == 0)
        return Language::German;
    if (primary.compare(u"fr", Qt::CaseInsensitive) == 0)
        return Language::French;
    return Language::English;
}

QString fileSize(qint64 bytes)
{
    return fileSize(bytes, Language::English);
}

QString fileSize(qint64 bytes, Language language)
{
    // French counts in octets: "Ko", "Mo", "Go".
    const bool french = language == Language::French;
    if (bytes < 1000)
        return u"%1 %2"_s.arg(bytes).arg(french ? u"o"_s : u"B"_s);
    static constexpr std::array englishUnits { "KB", "MB", "GB", "TB", "PB", "EB" };
    static constexpr std::array frenchUnits { "Ko", "Mo", "Go", "To", "Po", "Eo" };
    // Both arrays need the same number of units, or this choice between them does not compile. The
    // largest qint64 comes to 9.2 EB, so the list is long enough.
    const auto &units = french ? frenchUnits : englishUnits;
    double value = double(bytes);
    std::size_t unit = 0;
    value /= 1000;
    while (value >= 1000 && unit + 1 < units.size()) {
        value /= 1000;
        ++unit;
    }
    // Round first, then decide: 999.7 KB reads "1 MB", not "1000 KB"; 9.96 MB reads "10 MB".
    double shown = std::round(value * 10) / 10;
    if (shown >= 10) {
        // Rounds the unrounded value again, not `shown`: 10.46 would first become 10.5 and then
        // 11, but reads "10".
        shown = std::round(value);
        if (shown >= 1000 && unit + 1 < units.size()) {
            ++unit;
            shown = 1;
        }
    }
    const QString unitName = QString::fromLatin1(units[unit]);
    // A whole number drops its decimal: 2,040,000 bytes round to 2.0 and read "2 MB", while
    // 2,140,000 read "2.1 MB".
    if (shown < 10 && shown != std::floor(shown)) {
        QString number = QString::number(shown, 'f', 1);
        // QString::number writes a point whatever the locale.
        if (language != Language::English)
            number.replace(u'.', u',');
        return u"%1 %2"_s.arg(number, unitName);
    }
    return u"%1 %2"_s.arg(qint64(shown)).arg(unitName);
}

QString fileName(QByteArrayView bytes)
{
    // A leading byte-order mark is part of the name, not a mark to drop; a sequence cut
    // off at the end is a replacement character, not input to wait for.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    QString name = decoder(bytes);
    for (QChar &c : name) {
        // C0, DEL and C1; a lone surrogate cannot come out of the decoder.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            c = QChar::ReplacementCharacter;
    }
    return name;
}

QString count(qint64 value, Language language)
{
    return locale(language).toString(value);
}

QString files(qint64 value, Language language)
{
    switch (language) {
    case Language::German:
        return value == 1 ? u"1 Datei"_s : u"%1 Dateien"_s.arg(count(value, language));
    case Language::French:
        // French keeps the singular for none too.
        return value <= 1 ? u"%1 fichier"_s.arg(value) : u"%1 fichiers"_s.arg(count(value, language));
    case Language::English:
        break;
    }
    return value == 1 ? u"1 file"_s : u"%1 files"_s.arg(count(value));
}

QString relativeDay(const QDateTime &when, const QDateTime &now)
{
    // Both dates must be in one time zone before days are counted. They are calendar days: 23:50
    // seen at 00:10 is already "Yesterday".
    const QDate day = when.toTimeZone(now.timeZone()).date();
    const qint64 daysAgo = day.daysTo(now.date());
    if (daysAgo == 0)
        return u"Today"_s;
    if (daysAgo == 1)
        return u"Yesterday"_s;
    if (daysAgo > 1 && daysAgo < 7)
        return u"%1 days ago"_s.arg(daysAgo);
    // Reached from seven days back, and also for dates after today, where daysAgo is negative.
    return english().toString(day, day.year() == now.date().year() ? u"d MMM"_s : u"d MMM yyyy"_s);
}

} // namespace DisplayText
