#pragma once

#include <QByteArray>

// Something the HTTP server can answer a route with: the bytes of the current
// document. Called on the server's thread for every request.
class DocumentProvider
{
public:
    virtual ~DocumentProvider() = default;

    // The document to send now; empty while there is none.
    virtual QByteArray document() = 0;
};
