#pragma once

#include "ServedDocument.h"

#include <QStringView>

#include <memory>

// Something the HTTP server can answer a route with. Asked from the HTTP library's
// threads, many at once: an implementation hands out the version it holds under a lock
// and never changes one it has handed out.
class DocumentProvider
{
public:
    using Document = std::shared_ptr<const ServedDocument>;

    virtual ~DocumentProvider() = default;

    // The version to send now, never null (one without bytes says why there is none).
    // `language` is the request's preferred one of "en", "de" and "fr".
    virtual Document document(QStringView language = u"en") = 0;
};
