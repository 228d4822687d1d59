/*
 * Checks how DisplayText words sizes, counts, raw file names and times. A slot ending in _data
 * fills a table, and QtTest runs the slot of the same name once for each row, fetching the columns
 * by name; the counts slot needs no table. Expected texts are written out in full, so a change of
 * rounding, grouping or wording shows up as a failed row. The slots share no state, and the
 * current time is passed in rather than read from the clock.
 */
#include "DisplayText.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_DisplayText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileSize_data()
    {
        // Values are streamed in column order and must have exactly the column's type. The LL
        // suffix makes them qint64; QtTest rejects a plain int at run time.
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");

        QTest::newRow("zero") << 0LL << u"0 B"_s;
        QTest::newRow("largest in bytes") << 999LL << u"999 B"_s;
        QTest::newRow("one kilobyte is 1000 bytes") << 1000LL << u"1 KB"_s;
        QTest::newRow("one decimal below ten") << 1500LL << u"1.5 KB"_s;
        QTest::newRow("rounds down below ten") << 9949LL << u"9.9 KB"_s;
        // Rounding comes before the choice of decimals: 9.95 rounds to 10.0, which has reached ten
        // and so loses its decimal, while 9.949 above stays 9.9.
        QTest::newRow("9.95 rounds to ten, shown whole") << 9950LL << u"10 KB"_s;
        QTest::newRow("whole from ten") << 18'400LL << u"18 KB"_s;
        QTest::newRow("999.4 KB stays in KB") << 999'400LL << u"999 KB"_s;
        // Rounded to a whole number this would read "1000 KB", so the unit changes at 999,500
        // bytes and not at 1,000,000.
        QTest::newRow("999.5 KB moves up a unit") << 999'500LL << u"1 MB"_s;
        QTest::newRow("report") << 2'100'000LL << u"2.1 MB"_s;
        QTest::newRow("gigabytes") << 42'000'000'000LL << u"42 GB"_s;
        // 1.25 lies exactly between two results; a half goes up.
        QTest::newRow("terabytes") << 1'250'000'000'000LL << u"1.3 TB"_s;
        QTest::newRow("largest size") << std::numeric_limits<qint64>::max() << u"9.2 EB"_s;
    }

    void fileSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(DisplayText::fileSize(bytes), text);
    }

    void localized_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("size");
        QTest::addColumn<qint64>("files");
        QTest::addColumn<QString>("filesText");

        QTest::newRow("English") << u"en"_s << 2'100'000LL << u"2.1 MB"_s << 12'480LL << u"12,480 files"_s;
        QTest::newRow("German") << u"de"_s << 2'100'000LL << u"2,1 MB"_s << 12'480LL << u"12.480 Dateien"_s;
        // The region is dropped and case ignored, so "DE-ch" gives German.
        QTest::newRow("German of Switzerland, any case")
            << u"DE-ch"_s << 42'000'000'000LL << u"42 GB"_s << 1LL << u"1 Datei"_s;
        QTest::newRow("French counts octets")
            << u"fr"_s << 2'100'000LL << u"2,1 Mo"_s << 2LL << u"2 fichiers"_s;
        QTest::newRow("French bytes, singular for none")
            << u"fr-CA"_s << 512LL << u"512 o"_s << 0LL << u"0 fichier"_s;
        QTest::newRow("unknown language is English")
            << u"es"_s << 1'500LL << u"1.5 KB"_s << 1LL << u"1 file"_s;
        // "den" begins with "de" but is another language tag, so it falls back to English.
        QTest::newRow("a prefix is not a language")
            << u"den"_s << 1'500LL << u"1.5 KB"_s << 3LL << u"3 files"_s;
    }

    void localized()
    {
        QFETCH(QString, tag);
        QFETCH(qint64, bytes);
        QFETCH(QString, size);
        QFETCH(qint64, files);
        QFETCH(QString, filesText);

        const DisplayText::Language language = DisplayText::language(tag);
        QCOMPARE(DisplayText::fileSize(bytes, language), size);
        // Qt's French grouping separator is a narrow no-break space; any space reads the same.
        QString text = DisplayText::files(files, language);
        text.replace(QChar(0x202f), u' ').replace(QChar(0xa0), u' ');
        QCOMPARE(text, filesText);
    }

    void fileName_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");

        QTest::newRow("ascii") << "report.pdf"_ba << u"report.pdf"_s;
        QTest::newRow("utf-8") << "Zo\xc3\xab \xf0\x9f\x98\x80.txt"_ba << u"Zo\u00eb \U0001F600.txt"_s;
        // 0xE9 opens a three-byte sequence that the dot does not continue: one replacement
        // character, and the dot is kept.
        QTest::newRow("latin-1 byte") << "caf\xe9.txt"_ba << u"caf\uFFFD.txt"_s;
        // The literal is split because "\xafb" would read the b as a further hex digit.
        QTest::newRow("overlong slash") << "a\xc0\xaf"
                                           "b"_ba
                                        << u"a\uFFFD\uFFFDb"_s;
        QTest::newRow("encoded surrogate") << "\xed\xa0\x80"_ba << u"\uFFFD\uFFFD\uFFFD"_s;
        QTest::newRow("line break and escape") << "a\nb\x1b[31m"_ba << u"a\uFFFDb\uFFFD[31m"_s;
        QTest::newRow("DEL and C1 next line") << "a\x7f\xc2\x85"_ba << u"a\uFFFD\uFFFD"_s;
        // Qt's plain UTF-8 decoding drops a leading byte-order mark, which would leave this name
        // empty.
        QTest::newRow("a byte-order mark alone") << "\xef\xbb\xbf"_ba << u"\uFEFF"_s;
        QTest::newRow("bytes of a surrogate, cut off") << "\xed\xbf"_ba << u"\uFFFD\uFFFD"_s;
        QTest::newRow("no-break space stays") << "a\xc2\xa0"
                                                 "b"_ba
                                              << u"a\u00a0b"_s;
    }

    void fileName()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QCOMPARE(DisplayText::fileName(bytes), name);
    }

    void counts()
    {
        QCOMPARE(DisplayText::count(12'480), u"12,480"_s);
        QCOMPARE(DisplayText::files(0), u"0 files"_s);
        QCOMPARE(DisplayText::files(1), u"1 file"_s);
        QCOMPARE(DisplayText::files(1'412), u"1,412 files"_s);
    }

    void relativeDay_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("text");

        // Must be the same date as `now` in relativeDay(), which lies at noon.
        const QDate today(2024, 3, 10);
        QTest::newRow("start of today") << QDateTime(today, QTime(0, 0, 1)) << u"Today"_s;
        // Eleven hours after `now` and still "Today": calendar days count, not elapsed hours.
        // Likewise 23:59 the day before is only about twelve hours back, yet "Yesterday".
        QTest::newRow("later today") << QDateTime(today, QTime(23, 0)) << u"Today"_s;
        QTest::newRow("end of yesterday") << QDateTime(today.addDays(-1), QTime(23, 59)) << u"Yesterday"_s;
        QTest::newRow("start of yesterday") << QDateTime(today.addDays(-1), QTime(0, 0)) << u"Yesterday"_s;
        QTest::newRow("two days") << QDateTime(today.addDays(-2), QTime(12, 0)) << u"2 days ago"_s;
        QTest::newRow("six days") << QDateTime(today.addDays(-6), QTime(8, 0)) << u"6 days ago"_s;
        QTest::newRow("a week: a date") << QDateTime(today.addDays(-7), QTime(12, 0)) << u"3 Mar"_s;
        // The year is written only when it differs from the current one.
        QTest::newRow("last year") << QDateTime(QDate(2023, 12, 31), QTime(12, 0)) << u"31 Dec 2023"_s;
        QTest::newRow("tomorrow: a date") << QDateTime(today.addDays(1), QTime(1, 0)) << u"11 Mar"_s;
    }

    void relativeDay()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, text);
        const QDateTime now(QDate(2024, 3, 10), QTime(12, 0));
        QCOMPARE(DisplayText::relativeDay(when, now), text);
    }
};

QTEST_GUILESS_MAIN(tst_DisplayText)
#include "tst_displaytext.moc"
