#include "database/oracle/dialect/OracleDialect.h"

#include "db/Connection.h"
#include "db/DbError.h"

#include <QRegularExpression>
#include <QSet>

namespace palvorenth {

namespace {

const QSet<QString> &reservedWords() {
    static const QSet<QString> words = {
        QStringLiteral("ACCESS"),     QStringLiteral("ADD"),       QStringLiteral("ALL"),
        QStringLiteral("ALTER"),      QStringLiteral("AND"),       QStringLiteral("ANY"),
        QStringLiteral("AS"),         QStringLiteral("ASC"),       QStringLiteral("AUDIT"),
        QStringLiteral("BETWEEN"),    QStringLiteral("BY"),        QStringLiteral("CHAR"),
        QStringLiteral("CHECK"),      QStringLiteral("CLUSTER"),   QStringLiteral("COLUMN"),
        QStringLiteral("COMMENT"),    QStringLiteral("COMPRESS"),  QStringLiteral("CONNECT"),
        QStringLiteral("CREATE"),     QStringLiteral("CURRENT"),   QStringLiteral("DATE"),
        QStringLiteral("DECIMAL"),    QStringLiteral("DEFAULT"),   QStringLiteral("DELETE"),
        QStringLiteral("DESC"),       QStringLiteral("DISTINCT"),  QStringLiteral("DROP"),
        QStringLiteral("ELSE"),       QStringLiteral("EXCLUSIVE"), QStringLiteral("EXISTS"),
        QStringLiteral("FILE"),       QStringLiteral("FLOAT"),     QStringLiteral("FOR"),
        QStringLiteral("FROM"),       QStringLiteral("GRANT"),     QStringLiteral("GROUP"),
        QStringLiteral("HAVING"),     QStringLiteral("IDENTIFIED"), QStringLiteral("IMMEDIATE"),
        QStringLiteral("IN"),         QStringLiteral("INCREMENT"), QStringLiteral("INDEX"),
        QStringLiteral("INITIAL"),    QStringLiteral("INSERT"),    QStringLiteral("INTEGER"),
        QStringLiteral("INTERSECT"),  QStringLiteral("INTO"),      QStringLiteral("IS"),
        QStringLiteral("LEVEL"),      QStringLiteral("LIKE"),      QStringLiteral("LOCK"),
        QStringLiteral("LONG"),       QStringLiteral("MAXEXTENTS"), QStringLiteral("MINUS"),
        QStringLiteral("MLSLABEL"),   QStringLiteral("MODE"),      QStringLiteral("MODIFY"),
        QStringLiteral("NOAUDIT"),    QStringLiteral("NOCOMPRESS"), QStringLiteral("NOT"),
        QStringLiteral("NOWAIT"),     QStringLiteral("NULL"),      QStringLiteral("NUMBER"),
        QStringLiteral("OF"),         QStringLiteral("OFFLINE"),   QStringLiteral("ON"),
        QStringLiteral("ONLINE"),     QStringLiteral("OPTION"),    QStringLiteral("OR"),
        QStringLiteral("ORDER"),      QStringLiteral("PCTFREE"),   QStringLiteral("PRIOR"),
        QStringLiteral("PUBLIC"),     QStringLiteral("RAW"),       QStringLiteral("RENAME"),
        QStringLiteral("RESOURCE"),   QStringLiteral("REVOKE"),    QStringLiteral("ROW"),
        QStringLiteral("ROWID"),      QStringLiteral("ROWNUM"),    QStringLiteral("ROWS"),
        QStringLiteral("SELECT"),     QStringLiteral("SESSION"),   QStringLiteral("SET"),
        QStringLiteral("SHARE"),      QStringLiteral("SIZE"),      QStringLiteral("SMALLINT"),
        QStringLiteral("START"),      QStringLiteral("SUCCESSFUL"), QStringLiteral("SYNONYM"),
        QStringLiteral("SYSDATE"),    QStringLiteral("TABLE"),     QStringLiteral("THEN"),
        QStringLiteral("TO"),         QStringLiteral("TRIGGER"),   QStringLiteral("UID"),
        QStringLiteral("UNION"),      QStringLiteral("UNIQUE"),    QStringLiteral("UPDATE"),
        QStringLiteral("USER"),       QStringLiteral("VALIDATE"),  QStringLiteral("VALUES"),
        QStringLiteral("VARCHAR"),    QStringLiteral("VARCHAR2"),  QStringLiteral("VIEW"),
        QStringLiteral("WHENEVER"),   QStringLiteral("WHERE"),     QStringLiteral("WITH"),
    };
    return words;
}

} // namespace

OracleDialect::OracleDialect() : BaseDialect("palvorenth.dialect.OracleDialect") {}

bool OracleDialect::isReservedWord(const QString &upperName) { return reservedWords().contains(upperName); }

bool OracleDialect::isBareIdentifier(const QString &name) {
    static const QRegularExpression BARE(QStringLiteral("^[A-Z][A-Z0-9_#$]*$"));
    return BARE.match(name).hasMatch() && !isReservedWord(name);
}

QString OracleDialect::quoteIdentifier(const QString &identifier) const {
    if (identifier.isNull()) {
        return QStringLiteral("");
    }
    const QString name = identifier.trimmed();
    if (isBareIdentifier(name)) {
        return name;
    }
    return wrapQuoted(name, QLatin1Char('"'), QLatin1Char('"'));
}

QString OracleDialect::qualify(const QString &schema, const QString &name) const {
    return DatabaseDialect::qualify(schema.trimmed().toUpper(), name);
}

QString OracleDialect::getTruncateTableSql(const QString &schema, const QString &tableName) const {
    return QStringLiteral("TRUNCATE TABLE ") + qualify(schema, tableName);
}

QString OracleDialect::getDropTableSql(const QString &schema, const QString &tableName) const {
    return QStringLiteral("DROP TABLE ") + qualify(schema, tableName) + QStringLiteral(" CASCADE CONSTRAINTS PURGE");
}

void OracleDialect::disableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                                  const QList<TableMetadata> &tables) const {
    switchConstraintsAndTriggers(connection, schema, tables, false);
}

void OracleDialect::enableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                                 const QList<TableMetadata> &tables) const {
    switchConstraintsAndTriggers(connection, schema, tables, true);
}

void OracleDialect::switchConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                                 const QList<TableMetadata> &tables, bool enable) const {
    const QString owner = schema.trimmed().toUpper();
    const QString action = enable ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE");
    QString query = QStringLiteral("SELECT CONSTRAINT_NAME FROM ALL_CONSTRAINTS WHERE CONSTRAINT_TYPE = 'R' "
                                   "AND TABLE_NAME = ?");
    if (!owner.isEmpty()) {
        query += QStringLiteral(" AND OWNER = ?");
    }
    QStringList statements;
    for (const TableMetadata &table : tables) {
        const QString qualified = qualify(schema, table.getTableName());
        const QString upperTable = table.getTableName().toUpper();
        try {
            const auto prepared = connection.prepareStatement(query);
            prepared->setString(1, upperTable);
            if (!owner.isEmpty()) {
                prepared->setString(2, owner);
            }
            const auto rows = prepared->executeQuery();
            while (rows->next()) {
                statements.append(QStringLiteral("ALTER TABLE ") + qualified + QLatin1Char(' ') + action +
                                  QStringLiteral(" CONSTRAINT ") + quoteIdentifier(rows->getString(1)));
            }
        } catch (const db::DbError &error) {
            qCWarning(log()).noquote()
                << QStringLiteral("Could not query foreign keys for Oracle table %1: %2").arg(upperTable, error.message());
        }
        statements.append(QStringLiteral("ALTER TABLE ") + qualified + QLatin1Char(' ') + action +
                          QStringLiteral(" ALL TRIGGERS"));
    }
    executeStatements(connection, statements);
}

} // namespace palvorenth
