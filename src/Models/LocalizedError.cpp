/*
 * Keeps the text twice, as a QString and as UTF-8 bytes, so what() can return a pointer that stays
 * valid while the error lives.
 */
#include "LocalizedError.h"

#include <utility>

LocalizedError::LocalizedError(QString description)
    : m_description(std::move(description))
    , m_what(m_description.toUtf8())
{ }

const QString &LocalizedError::localizedDescription() const noexcept
{
    return m_description;
}

const char *LocalizedError::what() const noexcept
{
    return m_what.constData();
}
