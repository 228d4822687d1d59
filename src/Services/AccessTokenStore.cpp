/*
 * Holds the token in memory, where callers read it, and mirrors it to the keyring through
 * asynchronous jobs. The first read ends through finishRead(), called by whichever comes first:
 * the job's answer, the timer or setToken(). That sets m_isReady, which is never cleared again.
 * Saves go through startSave(), one at a time, each taking the token as it stands when its job is
 * built.
 */
#include "AccessTokenStore.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <qt6keychain/keychain.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString tokenKey = u"server-access-token"_s;

} // namespace

AccessTokenStore::AccessTokenStore(QString service, QObject *parent, std::chrono::milliseconds readTimeout,
                                   FirstRead firstRead)
    : QObject(parent)
    , m_service(std::move(service))
{
    // Ready from the start and without a signal, so currentToken() returns at once instead of
    // waiting for a readyChanged() that would not come.
    if (m_service.isEmpty()) {
        m_isReady = true;
        return;
    }
    m_readTimeout.setSingleShot(true);
    m_readTimeout.setInterval(readTimeout);
    // An answer that arrives after this finds m_isReady set and is dropped by finishRead().
    connect(&m_readTimeout, &QTimer::timeout, this, [this] {
        qCWarning(lcSettings) << "the keyring did not answer in time; loading without its access token";
        finishRead({});
    });
    if (firstRead == FirstRead::atOnce)
        startRead();
}

void AccessTokenStore::startRead()
{
    // Several callers of currentToken() may wait at once; they share one job, and the running
    // timer is not started afresh.
    if (m_isReady || m_isReading)
        return;
    m_isReading = true;
    m_readTimeout.start();

    // Jobs belong to no one and delete themselves when done: the keyring's answer may
    // come after this store is gone, and a job deleted before its answer would be
    // called back all the same.
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(tokenKey);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    // With this store as the context object, the connection ends with it, so a late answer never
    // runs the lambda on a destroyed store.
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job *finished) {
        auto *read = static_cast<QKeychain::ReadPasswordJob *>(finished);
        if (read->error() != QKeychain::NoError && read->error() != QKeychain::EntryNotFound)
            qCDebug(lcSettings).noquote() << "no access token from the keyring:" << read->errorString();
        // A token the person typed meanwhile is newer than the stored one.
        finishRead(m_token.isEmpty() && read->error() == QKeychain::NoError ? read->binaryData() : m_token);
    });
    job->start();
}

QString AccessTokenStore::defaultService()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? u"Ostrel"_s : name;
}

QByteArray AccessTokenStore::token() const
{
    return m_token;
}

bool AccessTokenStore::isReady() const
{
    return m_isReady;
}

QCoro::Task<QByteArray> AccessTokenStore::currentToken()
{
    // The store may be destroyed during the wait; the pointer is then null and the result an empty
    // token.
    const QPointer<AccessTokenStore> self(this);
    if (!m_isReady) {
        startRead();
        co_await qCoro(this, &AccessTokenStore::readyChanged);
    }
    co_return self ? self->m_token : QByteArray();
}

bool AccessTokenStore::isKeptForThisRunOnly() const
{
    return m_isKeptForThisRunOnly;
}

void AccessTokenStore::finishRead(const QByteArray &token)
{
    if (m_isReady)
        return;
    m_readTimeout.stop();
    m_isReady = true;
    // Token and readiness are both set before either signal, so slots see the final state.
    const bool changed = token != m_token;
    m_token = token;
    if (changed)
        Q_EMIT tokenChanged();
    Q_EMIT readyChanged();
}

void AccessTokenStore::setToken(const QByteArray &token)
{
    // Compared before finishRead(), which then finds the token already in place and stays quiet,
    // so tokenChanged() is emitted once.
    const bool changed = token != m_token;
    m_token = token;
    // What the person typed wins over a read still on its way.
    if (!m_isReady)
        finishRead(token);
    if (changed)
        Q_EMIT tokenChanged();
    if (m_service.isEmpty())
        return;
    // One save at a time; the newest token is saved once the running one ends.
    if (m_isSaving) {
        // If B and then C are set while A is being saved, only the flag is kept: the next job
        // writes C, and B is never written.
        m_savePending = true;
        return;
    }
    startSave();
}

void AccessTokenStore::startSave()
{
    m_isSaving = true;
    m_savePending = false;
    QKeychain::Job *job = nullptr;
    if (m_token.isEmpty()) {
        auto *remove = new QKeychain::DeletePasswordJob(m_service);
        job = remove;
    } else {
        auto *write = new QKeychain::WritePasswordJob(m_service);
        write->setBinaryData(m_token);
        job = write;
    }
    job->setKey(tokenKey);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    // Captured now because m_token may change before the job ends. Removing an entry that does not
    // exist counts as saved.
    const bool removing = m_token.isEmpty();
    connect(job, &QKeychain::Job::finished, this, [this, removing](QKeychain::Job *finished) {
        const auto error = finished->error();
        const bool saved = error == QKeychain::NoError || (removing && error == QKeychain::EntryNotFound);
        if (!saved)
            qCWarning(lcSettings).noquote()
                << "the access token could not be saved in the keyring:" << finished->errorString();
        setKeptForThisRunOnly(!saved);
        m_isSaving = false;
        if (m_savePending)
            startSave();
        else
            Q_EMIT saveFinished();
    });
    job->start();
}

void AccessTokenStore::setKeptForThisRunOnly(bool kept)
{
    if (m_isKeptForThisRunOnly == kept)
        return;
    m_isKeptForThisRunOnly = kept;
    Q_EMIT isKeptForThisRunOnlyChanged();
}
