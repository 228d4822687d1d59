#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QtGlobal>

// The display texts of the folder snapshot, as the app shows them verbatim: the file rows in
// English, the headline and the metrics also in German and French.
namespace DisplayText {

enum class Language
{
    English,
    German,
    French
};

// "de", "de-CH", "fr"... name German or French; everything else is English.
Language language(QStringView tag);

// Decimal units (1 KB = 1000 B), as storage vendors and the volume's capacity use them:
// "512 B", "2.1 MB", "42 GB". One decimal below 10, none from 10 on.
QString fileSize(qint64 bytes);
// The same in the language's own style: "2,1 MB"; in French "2,1 Mo".
QString fileSize(qint64 bytes, Language language);

// A name from the file system (raw bytes, any encoding) as the app shows it: UTF-8 is
// decoded, every byte that is not part of valid UTF-8 becomes U+FFFD, and so does every
// control character, so that a name can neither break a line nor hide what follows it.
QString fileName(QByteArrayView bytes);

// "12,480"; in German "12.480".
QString count(qint64 value, Language language = Language::English);

// "1 file", "412 files"; in German "412 Dateien".
QString files(qint64 value, Language language = Language::English);

// "Today", "Yesterday", "3 days ago" (up to 6), then a date: "4 Mar", or "4 Mar 2023"
// when the year differs from now's. Calendar days in now's time zone.
QString relativeDay(const QDateTime &when, const QDateTime &now);

} // namespace DisplayText
