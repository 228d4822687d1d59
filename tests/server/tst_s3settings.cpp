#include "S3Settings.h"
#include "ServerOptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray credentialsFile = "# keys of two profiles\n"
                                   "[default]\n"
                                   "aws_access_key_id = DEFAULTKEY\n"
                                   "aws_secret_access_key = default/secret+key\n"
                                   "\n"
                                   "[work]\n"
                                   "aws_access_key_id=WORKKEY\n"
                                   "aws_secret_access_key=work-secret\n"
                                   "aws_session_token = work-token\n"
                                   "[broken]\n"
                                   "aws_access_key_id = ONLYID\n";

} // namespace

class tst_S3Settings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Keys come from the environment first, then from the shared credentials file and the
    // profile asked for; a file others may read is refused without reading it.
    void loadsCredentials_data()
    {
        QTest::addColumn<QStringList>("environment"); // NAME=value; FILE is the credentials file
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("fileMode"); // 0: no file
        QTest::addColumn<QString>("expected"); // "id|secret|token" or "!error"

        const QStringList file { u"AWS_SHARED_CREDENTIALS_FILE=FILE"_s };
        QTest::newRow("environment wins")
            << (file
                + QStringList { u"AWS_ACCESS_KEY_ID=ENVKEY"_s, u"AWS_SECRET_ACCESS_KEY=env-secret"_s,
                                u"AWS_SESSION_TOKEN=env-token"_s })
            << QString() << 0600 << u"ENVKEY|env-secret|env-token"_s;
        QTest::newRow("half in the environment")
            << (file + QStringList { u"AWS_ACCESS_KEY_ID=ENVKEY"_s }) << QString() << 0600 << u"!Give both"_s;
        QTest::newRow("default profile") << file << QString() << 0600 << u"DEFAULTKEY|default/secret+key|"_s;
        QTest::newRow("AWS_PROFILE") << (file + QStringList { u"AWS_PROFILE=work"_s }) << QString() << 0600
                                     << u"WORKKEY|work-secret|work-token"_s;
        QTest::newRow("--s3-profile over AWS_PROFILE")
            << (file + QStringList { u"AWS_PROFILE=nosuch"_s }) << u"work"_s << 0600
            << u"WORKKEY|work-secret|work-token"_s;
        QTest::newRow("no such profile") << file << u"nosuch"_s << 0600 << u"!has no profile [nosuch]"_s;
        QTest::newRow("profile without secret")
            << file << u"broken"_s << 0600 << u"!lacks aws_access_key_id or aws_secret_access_key"_s;
        QTest::newRow("readable by others")
            << file << QString() << 0644 << u"!can be read or changed by other users"_s;
        QTest::newRow("writable by the group") << file << QString() << 0620 << u"!chmod 600"_s;
        QTest::newRow("no keys anywhere") << file << QString() << 0 << u"!No S3 keys"_s;
        QTest::newRow("home's file") << QStringList { u"HOME=HOME"_s } << QString() << 0600
                                     << u"DEFAULTKEY|default/secret+key|"_s;
    }
    void loadsCredentials()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, profile);
        QFETCH(int, fileMode);
        QFETCH(QString, expected);

        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString path = home.filePath(u".aws/credentials"_s);
        if (fileMode != 0) {
            QVERIFY(QDir(home.path()).mkpath(u".aws"_s));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(credentialsFile);
            file.close();
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)) == 0);
        }
        QProcessEnvironment env;
        env.insert(u"HOME"_s, u"/nonexistent"_s);
        for (const QString &entry : std::as_const(environment)) {
            const qsizetype equals = entry.indexOf(u'=');
            QString value = entry.mid(equals + 1);
            value.replace(u"FILE"_s, path).replace(u"HOME"_s, home.path());
            env.insert(entry.left(equals), value);
        }

        S3Settings settings;
        const auto problem = S3Settings::loadCredentials(&settings, profile, env);
        if (expected.startsWith(u'!')) {
            QVERIFY(problem);
            QVERIFY2(problem->contains(expected.mid(1)), qPrintable(*problem));
            for (const QString &secret : { u"default/secret+key"_s, u"work-secret"_s, u"env-secret"_s })
                QVERIFY(!problem->contains(secret));
        } else {
            QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
            QCOMPARE(QString::fromUtf8(settings.accessKeyId + '|' + settings.secretAccessKey + '|'
                                       + settings.sessionToken),
                     expected);
        }
    }

    void checksTheAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowHttp");
        QTest::addColumn<QString>("problem");

        QTest::newRow("https") << u"https://s3.example:7480/"_s << false << QString();
        QTest::newRow("http to loopback") << u"http://127.0.0.1:7480/"_s << false << QString();
        QTest::newRow("http to localhost") << u"http://localhost:7480"_s << false << QString();
        QTest::newRow("http to ::1") << u"http://[::1]:7480/"_s << false << QString();
        QTest::newRow("http elsewhere") << u"http://s3.example:7480/"_s << false << u"Refusing"_s;
        QTest::newRow("http elsewhere, allowed") << u"http://s3.example:7480/"_s << true << QString();
        QTest::newRow("keys in the address")
            << u"https://AKID:secret@s3.example/"_s << false << u"must not hold keys"_s;
        QTest::newRow("not http") << u"ftp://s3.example/"_s << false << u"http or https"_s;
        QTest::newRow("no host") << u"https:///"_s << false << u"gateway's address"_s;
        QTest::newRow("query") << u"https://s3.example/?x=1"_s << false << u"?query"_s;
    }
    void checksTheAddress()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowHttp);
        QFETCH(QString, problem);

        const auto found = S3Settings::addressProblem(QUrl(url), allowHttp);
        if (problem.isEmpty()) {
            QVERIFY2(!found, qPrintable(found.value_or(QString())));
        } else {
            QVERIFY(found);
            QVERIFY2(found->contains(problem), qPrintable(*found));
            QVERIFY(!found->contains(u"secret"_s));
        }
    }

    // The command line's choices: region, addressing, buckets.
    void readsTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("awsRegion");
        QTest::addColumn<QString>("expected"); // "region|virtual|buckets" or "!error"

        const QStringList base { u"ostrel-server"_s, u"--s3"_s, u"http://127.0.0.1:7480"_s };
        QTest::newRow("defaults") << base << QString() << u"us-east-1|path|"_s;
        QTest::newRow("AWS_REGION") << base << u"eu-central-1"_s << u"eu-central-1|path|"_s;
        QTest::newRow("--s3-region first")
            << (base + QStringList { u"--s3-region"_s, u"home"_s }) << u"eu-central-1"_s << u"home|path|"_s;
        QTest::newRow("virtual hosts and buckets")
            << (base
                + QStringList { u"--s3-virtual-host"_s, u"--s3-bucket"_s, u"b"_s, u"--s3-bucket"_s, u"a"_s,
                                u"--s3-bucket"_s, u"b"_s })
            << QString() << u"us-east-1|virtual|b,a"_s;
        QTest::newRow("bucket with a slash") << (base + QStringList { u"--s3-bucket"_s, u"a/b"_s })
                                             << QString() << u"!wants a bucket's name"_s;
        QTest::newRow("plain http elsewhere")
            << QStringList { u"ostrel-server"_s, u"--s3"_s, u"http://s3.example/"_s } << QString()
            << u"!Refusing"_s;
        QTest::newRow("missing CA file") << (base + QStringList { u"--s3-ca"_s, u"/nonexistent/ca.pem"_s })
                                         << QString() << u"!Cannot read the certificate file"_s;
    }
    void readsTheCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, awsRegion);
        QFETCH(QString, expected);

        QString error;
        const auto options = ServerOptions::parse(arguments, &error);
        QVERIFY2(options, qPrintable(error));
        QProcessEnvironment env;
        env.insert(u"AWS_ACCESS_KEY_ID"_s, u"K"_s);
        env.insert(u"AWS_SECRET_ACCESS_KEY"_s, u"S"_s);
        if (!awsRegion.isEmpty())
            env.insert(u"AWS_REGION"_s, awsRegion);
        const auto settings = S3Settings::fromOptions(*options, env, &error);
        if (expected.startsWith(u'!')) {
            QVERIFY(!settings);
            QVERIFY2(error.contains(expected.mid(1)), qPrintable(error));
            return;
        }
        QVERIFY2(settings, qPrintable(error));
        QCOMPARE(u"%1|%2|%3"_s.arg(QString::fromUtf8(settings->region),
                                   settings->virtualHost ? u"virtual"_s : u"path"_s,
                                   settings->buckets.join(u',')),
                 expected);
        QVERIFY(settings->endpoint.path().endsWith(u'/'));
    }

    // The S3 options go with --s3 only.
    void optionsNeedS3()
    {
        QString error;
        QVERIFY(!ServerOptions::parse(
            { u"ostrel-server"_s, u"--root"_s, u"/tmp"_s, u"--s3-bucket"_s, u"b"_s }, &error));
        QVERIFY2(error.contains(u"--s3-bucket goes with --s3"_s), qPrintable(error));
        QVERIFY(!ServerOptions::parse(
            { u"ostrel-server"_s, u"--root"_s, u"/tmp"_s, u"--s3"_s, u"http://127.0.0.1/"_s }, &error));
        QVERIFY2(error.contains(u"exactly one of"_s), qPrintable(error));
    }
};

QTEST_APPLESS_MAIN(tst_S3Settings)
#include "tst_s3settings.moc"
