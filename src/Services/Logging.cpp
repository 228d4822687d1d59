/*
 * Defines the logging categories, each enabled from info level up by default.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcNetwork, "ostrel.network", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdate, "ostrel.update", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "ostrel.settings", QtInfoMsg)
