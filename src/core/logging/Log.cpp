/*
 * Defines the category objects that the rest of the program logs through; the names matter because
 * DiagnosticLog's filter rules match on them, so a category outside "palvorenth." would lose its
 * debug output.
 */
#include "logging/Log.h"

Q_LOGGING_CATEGORY(logApp, "palvorenth.app")
Q_LOGGING_CATEGORY(logI18n, "palvorenth.i18n")
Q_LOGGING_CATEGORY(logConsole, "palvorenth.console")
Q_LOGGING_CATEGORY(logDb, "palvorenth.db")
Q_LOGGING_CATEGORY(logPool, "palvorenth.db.pool")
Q_LOGGING_CATEGORY(logConnections, "palvorenth.engine.connections")
Q_LOGGING_CATEGORY(logMetadata, "palvorenth.metadata")
Q_LOGGING_CATEGORY(logDialect, "palvorenth.dialect")
Q_LOGGING_CATEGORY(logEngine, "palvorenth.engine")
Q_LOGGING_CATEGORY(logRule, "palvorenth.rule")
Q_LOGGING_CATEGORY(logProfile, "palvorenth.profile")
Q_LOGGING_CATEGORY(logCli, "palvorenth.cli")
