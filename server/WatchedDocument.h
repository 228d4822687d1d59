#pragma once

#include "DocumentProvider.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

// A document served from a file and re-read when the file changes, including when an
// editor replaces it by renaming a new file over it. A version the validator rejects is
// reported and the last good one keeps being served.
class WatchedDocument : public QObject, public DocumentProvider
{
    Q_OBJECT

public:
    // Throws LocalizedError (e.g. a DecodingError) naming what is wrong with the bytes.
    using Validator = std::function<void(QByteArrayView)>;

    WatchedDocument(QString path, Validator validator, QObject *parent = nullptr);

    // Reads and validates the file once and starts watching it. Returns why the file
    // cannot be served (the validator's message), or nothing when it is served.
    std::optional<QString> load();

    QByteArray document() override;
    const QString &path() const;

    // How long the file must stay quiet before it is re-read, so that a save in several
    // writes is read once, whole.
    void setSettleDelay(std::chrono::milliseconds delay);

Q_SIGNALS:
    void reloaded();
    // A changed file that is not served; the reason does not name the file.
    void rejected(const QString &reason);

private:
    std::optional<QString> readValid(QByteArray *bytes) const;
    void reload();
    void watchFile();

    QString m_path;
    Validator m_validator;
    QByteArray m_document;
    QString m_rejectedReason;
    QByteArray m_rejectedBytes;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};
