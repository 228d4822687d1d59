/*
 * Pins how a snake-case key becomes camel case, one key per row, compared byte for byte. The
 * converter gets the key as a view together with a buffer of the caller's and returns a view, so
 * both must outlive the comparison.
 */
#include "Models/SnakeCaseKey.h"

#include <QTest>

class tst_SnakeCaseKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void convert_data();
    void convert();
};

void tst_SnakeCaseKey::convert_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("two words") << QByteArray("owner_name") << QByteArray("ownerName");
    QTest::newRow("three words") << QByteArray("app_store_url") << QByteArray("appStoreUrl");
    QTest::newRow("capitals folded") << QByteArray("OWNER_NAME") << QByteArray("ownerName");
    QTest::newRow("mixed case folded") << QByteArray("Download_uRL") << QByteArray("downloadUrl");
    QTest::newRow("doubled underscore") << QByteArray("owner__name") << QByteArray("ownerName");
    QTest::newRow("leading and trailing underscores kept")
        << QByteArray("__owner_name_") << QByteArray("__ownerName_");
    // A digit has no capital, so "2" passes through and the next word is still capitalised: item,
    // 2, Url.
    QTest::newRow("digit after underscore") << QByteArray("item_2_url") << QByteArray("item2Url");
    QTest::newRow("no inner underscore: unchanged") << QByteArray("ownerName") << QByteArray("ownerName");
    QTest::newRow("capitals without underscore unchanged")
        << QByteArray("downloadURL") << QByteArray("downloadURL");
    QTest::newRow("single word with edge underscores unchanged") << QByteArray("_Id_") << QByteArray("_Id_");
    QTest::newRow("only underscores") << QByteArray("___") << QByteArray("___");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("non-ASCII letters folded") << QByteArray("ZOË_ÜBER_ñ") << QByteArray("zoëÜberÑ");
    // The two bytes are U+017F, whose title case is the plain letter S, so the result is one byte
    // shorter here.
    QTest::newRow("long s takes its title case")
        << QByteArray("app_\xc5\xbftore_url") << QByteArray("appStoreUrl");
}

void tst_SnakeCaseKey::convert()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);

    // Starts with text in it, so a conversion that appends to the buffer instead of replacing its
    // contents would fail.
    std::string buffer = "left over from an earlier key";
    const std::string_view converted
        = SnakeCaseKey::convert(std::string_view(key.constData(), key.size()), buffer);
    QCOMPARE(QByteArray(converted.data(), qsizetype(converted.size())), expected);
}

QTEST_APPLESS_MAIN(tst_SnakeCaseKey)
#include "tst_snakecasekey.moc"
