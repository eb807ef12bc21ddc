#pragma once

#include "engine/verify/ObjectVerification.h"
#include "engine/verify/TableVerification.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace palvorenth::cli {

// What verify prints: one line per table and a closing line, or the JSON document; and the exit status.
struct VerifyReport {
    QList<TableVerification> tables;
    // Views, sequences and routines, by name and definition.
    QList<ObjectVerification> objects;
    qint64 durationMs = 0;

    // Keys shown on a table's line, per kind; the JSON has all that were listed.
    static constexpr int KEYS_PER_LINE = 10;

    bool allEqual() const;
    // What the source was compared as: "the run's snapshot", "the source as it is now", or how many
    // tables were read each way.
    QString sourceCompared() const;
    QStringList lines() const;
    static QString line(const TableVerification &table);
    static QString line(const ObjectVerification &object);
    QJsonObject toJson() const;
    // 0 when every table matches, 1 otherwise.
    int exitCode() const;
    // The --help text of the JSON fields.
    static QString jsonFieldsHelp();
};

} // namespace palvorenth::cli
