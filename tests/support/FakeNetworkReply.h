#pragma once

#include "TestHttpServer.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

// What the fake network answers one request with: an HTTP answer, or a transport
// failure in Qt's own terms.
struct FakeAnswer
{
    int status = 200;
    HeaderList headers;
    QByteArray body;
    // When set, no answer arrives: the request fails with this code and text.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    // Nothing arrives until the test releases it (FakeNetworkManager::release) or the
    // request is aborted; never released, it is a backend that never answers.
    bool held = false;

    static FakeAnswer json(QByteArray body, int status = 200);
    static FakeAnswer failure(QNetworkReply::NetworkError error, QString errorString);
    // The same answer, held back until released.
    FakeAnswer heldBack() const;
};

Q_DECLARE_METATYPE(FakeAnswer)

// A reply that delivers a FakeAnswer from memory, through the event loop, the way
// Qt's own HTTP reply does: metaDataChanged, readyRead and downloadProgress, then
// finished; a status of 400 or more sets the error code Qt sets for it.
class FakeNetworkReply : public QNetworkReply
{
    Q_OBJECT

public:
    FakeNetworkReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                     FakeAnswer answer, QObject *parent);

    const FakeAnswer &answer() const;
    // What the request is answered with once sent again (after a login challenge).
    void setAnswer(FakeAnswer answer);
    // Sends the answer now (ignored once finished).
    void deliver();

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void fail(NetworkError code, const QString &text);

    FakeAnswer m_answer;
    QByteArray m_body;
    qint64 m_readPosition = 0;
};
