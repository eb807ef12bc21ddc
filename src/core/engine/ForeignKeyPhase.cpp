#include "engine/ForeignKeyPhase.h"

#include "engine/AbstractCopyEngine.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "logging/Log.h"
#include "metadata/TableMetadata.h"

#include <QRegularExpression>

namespace palvorenth {

namespace {

QString pairKey(const QString &table, const QString &name) { return table + QLatin1Char('\n') + name; }

bool saysNotValid(const QString &definition) {
    static const QRegularExpression notValid(QStringLiteral("\\bNOT\\s+VALID\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    return notValid.match(definition).hasMatch();
}

} // namespace

ForeignKeyPhase::ForeignKeyPhase(AbstractCopyEngine &engine, db::Connection &source, db::Connection &target)
    : m_engine(engine), m_source(source), m_target(target), m_sourceDialect(*engine.sourceDialect()),
      m_targetDialect(*engine.targetDialect()),
      m_sourceSchema(engine.getConfig().getSourceConfig().getSchemaName()),
      m_targetSchema(engine.getConfig().getTargetConfig().getSchemaName()) {}

QString ForeignKeyPhase::orphanCountSql(const DatabaseDialect &dialect, const QString &schema,
                                        const DatabaseDialect::ForeignKey &key) {
    QStringList set;
    QStringList match;
    for (qsizetype i = 0; i < key.childColumns.size(); ++i) {
        const QString child = QStringLiteral("c.") + dialect.quoteIdentifier(key.childColumns[i]);
        set.append(child + QStringLiteral(" IS NOT NULL"));
        match.append(QStringLiteral("p.") + dialect.quoteIdentifier(key.parentColumns.value(i)) +
                     QStringLiteral(" = ") + child);
    }
    // A key with a NULL column is not checked by the database either (MATCH SIMPLE).
    return QStringLiteral("SELECT COUNT(*) FROM ") + dialect.qualify(schema, key.childTable) +
           QStringLiteral(" c WHERE ") + set.join(QStringLiteral(" AND ")) +
           QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM ") + dialect.qualify(schema, key.parentTable) +
           QStringLiteral(" p WHERE ") + match.join(QStringLiteral(" AND ")) + QLatin1Char(')');
}

QList<ForeignKeyOrphans> ForeignKeyPhase::run(const QList<TableMetadata> &tables) {
    for (const TableMetadata &table : tables) m_tableNames.insert(table.getTableName());
    const CopyTaskConfig &config = m_engine.getConfig();
    const bool addKeys = config.isCopySchemaStructures() && m_targetDialect.addsForeignKeysAfterData() &&
                         m_sourceDialect.getDatabaseType() == m_targetDialect.getDatabaseType();
    if (addKeys) {
        m_engine.emitLog(QStringLiteral("Creating foreign keys on target..."));
        for (const TableMetadata &table : tables) {
            m_engine.checkCancellation();
            addSourceKeys(table);
        }
    }
    QList<ForeignKeyOrphans> found;
    if (!config.isCopyData() && !addKeys) return found;
    for (const TableMetadata &table : tables) {
        m_engine.checkCancellation();
        countOrphans(table, found);
    }
    return found;
}

bool ForeignKeyPhase::isCopiedParent(const DatabaseDialect::ForeignKey &key, const QString &schema) const {
    const bool sameSchema =
        schema.trimmed().isEmpty() || key.parentSchema.compare(schema.trimmed(), Qt::CaseInsensitive) == 0;
    return sameSchema && m_tableNames.contains(key.parentTable);
}

QString ForeignKeyPhase::keyClause(const DatabaseDialect::ForeignKey &key, const QString &definition) const {
    return QStringLiteral("ADD CONSTRAINT ") + m_targetDialect.quoteIdentifier(key.name) + QLatin1Char(' ') +
           definition + (saysNotValid(definition) ? QString() : QStringLiteral(" NOT VALID"));
}

void ForeignKeyPhase::execute(const QString &sql) {
    auto statement = m_target.createStatement();
    statement->execute(sql);
    if (!m_target.getAutoCommit()) m_target.commit();
}

void ForeignKeyPhase::addSourceKeys(const TableMetadata &table) {
    const QString &name = table.getTableName();
    QList<DatabaseDialect::ForeignKey> keys;
    QSet<QString> existing;
    try {
        keys = m_sourceDialect.extractForeignKeys(m_source, m_sourceSchema, name);
        for (const DatabaseDialect::ForeignKey &key : m_targetDialect.extractForeignKeys(m_target, m_targetSchema, name))
            existing.insert(key.name);
    } catch (const db::DbError &e) {
        // The keys then stay as the table definition left them; nothing on the target is changed.
        qCWarning(logEngine).noquote() << QStringLiteral("Could not read the foreign keys of %1: %2").arg(name, e.message());
        return;
    }
    for (const DatabaseDialect::ForeignKey &key : keys) {
        if (existing.contains(key.name)) continue;
        if (!isCopiedParent(key, m_sourceSchema)) {
            m_engine.emitLog(QStringLiteral("Foreign key %1 on %2 not created: its parent table %3 is not part of "
                                            "the copy")
                                 .arg(key.name, name, key.parentTable));
            continue;
        }
        // Added without checking the rows; validated once the orphan count has shown that it holds.
        const QString sql = QStringLiteral("ALTER TABLE ") + m_targetDialect.qualify(m_targetSchema, name) +
                            QLatin1Char(' ') +
                            keyClause(key, m_engine.adaptNativeTableDdl(key.definition, m_sourceSchema, m_targetSchema));
        try {
            execute(sql);
            if (key.validated) m_toValidate.insert(pairKey(name, key.name));
            m_engine.emitLog(QStringLiteral("Created foreign key [%1] on target table: %2").arg(key.name, name));
        } catch (const db::DbError &e) {
            try {
                if (!m_target.getAutoCommit()) m_target.rollback();
            } catch (...) {
            }
            const QString text = QStringLiteral("Could not create foreign key [%1] on %2: %3").arg(key.name, name, e.message());
            m_engine.emitLog(QStringLiteral("Warning: ") + text);
            qCWarning(logEngine).noquote() << text;
            m_engine.recordFailure(FailedObjectEntry(QStringLiteral("%1 (%2)").arg(key.name, name),
                                                     QStringLiteral("FOREIGN_KEY"), QStringLiteral("CONSTRAINTS"),
                                                     e.message(), e.sqlState(), sql, 0));
        }
    }
}

void ForeignKeyPhase::countOrphans(const TableMetadata &table, QList<ForeignKeyOrphans> &found) {
    const QString &name = table.getTableName();
    QList<DatabaseDialect::ForeignKey> keys;
    try {
        keys = m_targetDialect.extractForeignKeys(m_target, m_targetSchema, name);
    } catch (const db::DbError &e) {
        qCWarning(logEngine).noquote()
            << QStringLiteral("Could not read the foreign keys of %1 on target: %2").arg(name, e.message());
        return;
    }
    for (const DatabaseDialect::ForeignKey &key : keys) {
        if (!isCopiedParent(key, m_targetSchema) || key.childColumns.isEmpty() ||
            key.childColumns.size() != key.parentColumns.size())
            continue;
        qint64 orphans = 0;
        try {
            auto statement = m_target.createStatement();
            auto rows = statement->executeQuery(orphanCountSql(m_targetDialect, m_targetSchema, key));
            if (rows->next()) orphans = rows->getValue(1).toString().toLongLong();
        } catch (const db::DbError &e) {
            m_engine.emitLog(QStringLiteral("Warning: Could not count the orphan rows of foreign key %1 on %2: %3")
                                 .arg(key.name, name, e.message()));
            continue;
        }
        const bool canMarkNotValid = m_targetDialect.addsForeignKeysAfterData();
        if (orphans == 0) {
            if (canMarkNotValid && !key.validated && m_toValidate.contains(pairKey(name, key.name))) {
                try {
                    execute(QStringLiteral("ALTER TABLE ") + m_targetDialect.qualify(m_targetSchema, name) +
                            QStringLiteral(" VALIDATE CONSTRAINT ") + m_targetDialect.quoteIdentifier(key.name));
                } catch (const db::DbError &e) {
                    m_engine.emitLog(QStringLiteral("Warning: Could not validate foreign key %1 on %2: %3")
                                         .arg(key.name, name, e.message()));
                }
            }
            continue;
        }
        found.append({key.name, name, orphans});
        QString text = QStringLiteral("Warning: Foreign key %1 on %2 has %3 orphan row(s) whose parent row is not on "
                                      "the target")
                           .arg(key.name, name)
                           .arg(orphans);
        if (canMarkNotValid && key.validated) {
            // A key that claims to hold over rows it does not hold for is replaced by an unvalidated one.
            try {
                execute(QStringLiteral("ALTER TABLE ") + m_targetDialect.qualify(m_targetSchema, name) +
                        QStringLiteral(" DROP CONSTRAINT ") + m_targetDialect.quoteIdentifier(key.name) +
                        QStringLiteral(", ") + keyClause(key, key.definition));
            } catch (const db::DbError &e) {
                m_engine.emitLog(QStringLiteral("Warning: Could not mark foreign key %1 on %2 NOT VALID: %3")
                                     .arg(key.name, name, e.message()));
            }
        }
        if (canMarkNotValid) text += QStringLiteral(" (left NOT VALID)");
        m_engine.emitLog(text);
        qCWarning(logEngine).noquote() << text;
    }
}

} // namespace palvorenth
