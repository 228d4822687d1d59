#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every error the app shows a person: its description is the text the
// settings screen displays when a load fails.
class LocalizedError : public std::exception
{
public:
    explicit LocalizedError(QString description);

    const QString &localizedDescription() const noexcept;
    const char *what() const noexcept override;

private:
    QString m_description;
    QByteArray m_what;
};
