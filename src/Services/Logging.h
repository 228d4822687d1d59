#pragma once

#include <QLoggingCategory>

// The app's logging categories. Debug messages are off unless turned on, for example
// QT_LOGGING_RULES="ostrel.*.debug=true"; warnings are on.
Q_DECLARE_LOGGING_CATEGORY(lcNetwork) // ostrel.network: snapshot requests and why a load fell back
Q_DECLARE_LOGGING_CATEGORY(lcUpdate) // ostrel.update: the update check and why it found nothing
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // ostrel.settings: the preference store
