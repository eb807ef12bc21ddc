/*
 * Compares the definitions of a task's sequences, routines and views on source and target and
 * reports an outcome for each object whose source definition is usable. The overload without
 * arguments opens both connections and hands them to the other, which takes the kinds in turn,
 * settles the names, reads each definition from both sides and passes the pair through
 * comparable(). Database errors are caught per listing or per object, so one failure does not end
 * the check; other exceptions that escape end up as a single SCHEMA entry.
 */
#include "engine/verify/SchemaObjectVerifier.h"

#include "database/common/cleaner/DdlCleaner.h"
#include "database/common/dialect/DatabaseDialect.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "db/Connection.h"
#include "db/ConnectionManager.h"
#include "db/DbError.h"
#include "engine/SchemaObjectCopier.h"
#include "logging/Log.h"

#include <QRegularExpression>
#include <exception>
#include <functional>

namespace palvorenth {

SchemaObjectVerifier::SchemaObjectVerifier(const CopyTaskConfig &task) : m_task(task) {}

QString SchemaObjectVerifier::comparable(const QString &ddl, const QString &kind, const DatabaseDialect &dialect,
                                         const QString &schema) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // simplified() turns each run of blanks, line breaks included, into one space and trims the
    // ends, so that layout alone does not make two definitions differ.
    QString text = DdlCleaner::cleanForExecution(ddl, kind, dialect.getDatabaseType()).simplified();
    // The side's own schema, as the engine writes it (quoted or bare), qualifies nothing to compare: the
    // source names its schema where the target names the other.
    if (!schema.trimmed().isEmpty()) {
        const QString quoted = dialect.quoteIdentifier(schema.trimmed());
        // The lookbehind keeps a match from starting inside a longer name: with the schema app,
        // app.orders becomes orders while myapp.orders stays whole. Both names are escaped, since
        // a $ or a dot in them would act as pattern syntax, and arg() with two values fills them
        // in one pass, so a %2 within the first is not replaced.
        const QRegularExpression qualifier(
            QStringLiteral("(?<![\\w$#])(%1|%2)\\s*\\.\\s*")
                .arg(QRegularExpression::escape(quoted), QRegularExpression::escape(schema.trimmed())));
        text.replace(qualifier, QString());
    }
    text.replace(blanks, QStringLiteral(" "));
    // Takes off a mixed run as well: "SELECT 1 ; ;" ends as "SELECT 1".
    while (text.endsWith(QLatin1Char(';')) || text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

QList<ObjectVerification> SchemaObjectVerifier::verifyAll() const {
    QList<ObjectVerification> results;
    try {
        auto source =
            ConnectionManager::getConnection(m_task.getSourceConfig(), QStringLiteral("VerifySourcePool"), true);
        auto target =
            ConnectionManager::getConnection(m_task.getTargetConfig(), QStringLiteral("VerifyTargetPool"), true);
        // The list is assigned only when the inner overload returns, so an exception escaping it
        // drops the results gathered so far and leaves the SCHEMA entry alone.
        results = verifyAll(*source, *target);
        source->close();
        target->close();
    } catch (const std::exception &e) {
        ObjectVerification failed;
        failed.kind = QStringLiteral("SCHEMA");
        failed.outcome = ObjectVerification::Outcome::ERROR;
        failed.error = QString::fromUtf8(e.what());
        results.append(failed);
    }
    return results;
}

QList<ObjectVerification> SchemaObjectVerifier::verifyAll(db::Connection &source, db::Connection &target) const {
    const DatabaseDialect &sourceDialect =
        DatabaseDialectFactory::getDialect(m_task.getSourceConfig().getDatabaseType());
    const DatabaseDialect &targetDialect =
        DatabaseDialectFactory::getDialect(m_task.getTargetConfig().getDatabaseType());
    const QString sourceSchema = m_task.getSourceConfig().getSchemaName();
    const QString targetSchema = m_task.getTargetConfig().getSchemaName();
    struct Kind {
        QString name;
        bool copied;
        // Absent means every object the source lists for the kind; present but empty means none.
        std::optional<QStringList> selected;
        std::function<QStringList(db::Connection &, const QString &)> list;
    };
    const Kind kinds[] = {
        {QStringLiteral("SEQUENCE"), m_task.isCopySequences(), m_task.getSelectedSequences(),
         [&](db::Connection &c, const QString &s) { return sourceDialect.listSequences(c, s); }},
        {QStringLiteral("ROUTINE"), m_task.isCopyProcedures(), m_task.getSelectedRoutines(),
         [&](db::Connection &c, const QString &s) { return sourceDialect.listProceduresAndFunctions(c, s); }},
        {QStringLiteral("VIEW"), m_task.isCopyViews(), m_task.getSelectedViews(),
         [&](db::Connection &c, const QString &s) { return sourceDialect.listViews(c, s); }},
    };
    QList<ObjectVerification> results;
    for (const Kind &kind : kinds) {
        if (!kind.copied)
            continue;
        QStringList names;
        try {
            names = kind.selected ? *kind.selected : kind.list(source, sourceSchema);
        } catch (const db::DbError &e) {
            // One entry without a name stands for the whole kind, and the next kind is still
            // checked.
            ObjectVerification failed{kind.name, QString(), ObjectVerification::Outcome::ERROR, e.message()};
            results.append(failed);
            continue;
        }
        for (const QString &name : names) {
            ObjectVerification result{kind.name, name, ObjectVerification::Outcome::EQUAL, QString()};
            try {
                const QString sourceDdl = sourceDialect.extractObjectDdl(source, sourceSchema, name, kind.name);
                // Leaves the object out of the results altogether, as nothing is appended on this
                // path.
                if (!SchemaObjectCopier::isUsable(sourceDdl))
                    continue; // the copy had nothing to create either
                // An object the target's dialect finds no definition of is not there.
                const QString targetDdl = targetDialect.extractObjectDdl(target, targetSchema, name, kind.name);
                if (!SchemaObjectCopier::isUsable(targetDdl)) {
                    result.outcome = ObjectVerification::Outcome::MISSING;
                } else {
                    // Each side is cleaned with its own dialect and schema name: app.orders on the
                    // source and crm.orders on the target both come down to orders and compare
                    // equal.
                    const QString expected = comparable(sourceDdl, kind.name, sourceDialect, sourceSchema);
                    const QString found = comparable(targetDdl, kind.name, targetDialect, targetSchema);
                    if (found != expected) {
                        result.outcome = ObjectVerification::Outcome::DIFFERS;
                        qCDebug(logEngine).noquote() << "Definition of" << kind.name << name
                                                     << "differs; source:" << expected << "target:" << found;
                    }
                }
            } catch (const db::DbError &e) {
                result.outcome = ObjectVerification::Outcome::ERROR;
                result.error = e.message();
            }
            results.append(result);
        }
    }
    return results;
}

} // namespace palvorenth
