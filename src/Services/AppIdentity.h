#pragma once

#include <QString>
#include <QVariant>

// The app's name, organisation and version live on QCoreApplication: the entry puts
// them there once with apply(), and QSettings, the window title and the update check
// all read them from there.
namespace AppIdentity {

// Sets the organisation, name and version of this build on QCoreApplication. The entry
// calls it right after creating the application object; tests call it in their set-up.
void apply();

// The display name, as set by apply().
QString name();

// The running version: QCoreApplication's application version, or "1.0.0" when none
// is set. Read anew on every call.
QString version();
// The same rule over a stored value: a string is returned exactly as stored (spaces and
// words included); a missing or non-string value gives "1.0.0".
QString version(const QVariant &stored);

// What every request of the app says it comes from: "Ostrel/<version> (Linux)".
QByteArray userAgent();

} // namespace AppIdentity
