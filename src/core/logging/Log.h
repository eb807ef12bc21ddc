#pragma once

#include <QLoggingCategory>

// One diagnostic-log category per component. Own components log from debug upwards, the connection
// pool from warning upwards (see DiagnosticLog::install).
Q_DECLARE_LOGGING_CATEGORY(logApp)
Q_DECLARE_LOGGING_CATEGORY(logI18n)
Q_DECLARE_LOGGING_CATEGORY(logConsole)
Q_DECLARE_LOGGING_CATEGORY(logDb)
Q_DECLARE_LOGGING_CATEGORY(logPool)
Q_DECLARE_LOGGING_CATEGORY(logConnections)
Q_DECLARE_LOGGING_CATEGORY(logMetadata)
Q_DECLARE_LOGGING_CATEGORY(logDialect)
Q_DECLARE_LOGGING_CATEGORY(logEngine)
Q_DECLARE_LOGGING_CATEGORY(logRule)
Q_DECLARE_LOGGING_CATEGORY(logProfile)
Q_DECLARE_LOGGING_CATEGORY(logCli)
