#pragma once

#include "engine/CopyTaskConfig.h"
#include "engine/verify/ObjectVerification.h"

#include <QList>

namespace palvorenth {

namespace db {
class Connection;
}
class DatabaseDialect;

// Checks the views, sequences and routines a task copies by name and definition: each must exist in the
// target schema with the definition the source's has, both read through the engine's dialect, cleaned as
// the copy cleans them and compared without their own schema's qualifiers (so a sequence's definition carries its
// position). Which objects: those the task selects of each kind it copies, all of the kind when it
// selects none by name.
class SchemaObjectVerifier {
public:
    explicit SchemaObjectVerifier(const CopyTaskConfig &task);

    // On read-only connections of its own; failures are reported in the results, never thrown.
    QList<ObjectVerification> verifyAll() const;
    QList<ObjectVerification> verifyAll(db::Connection &source, db::Connection &target) const;

    // A definition as compared: cleaned for the engine, the side's own schema qualifier taken out, blanks
    // collapsed, a trailing semicolon dropped.
    static QString comparable(const QString &ddl, const QString &kind, const DatabaseDialect &dialect,
                              const QString &schema);

private:
    CopyTaskConfig m_task;
};

} // namespace palvorenth
