#pragma once

#include <QByteArray>
#include <QString>

// Something the HTTP server can answer a route with: the bytes of the current
// document. Called on the server's thread for every request.
class DocumentProvider
{
public:
    virtual ~DocumentProvider() = default;

    // The document to send now; empty while there is none.
    virtual QByteArray document() = 0;
    // While there is no document: why, in one line (the body of the 503 answer).
    virtual QString unavailableReason() { return {}; }
};
