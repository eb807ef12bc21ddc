/*
 * Supplies the Oracle side of the dialect: quoting names, querying the data dictionary, switching
 * foreign keys and triggers off and on, and reading an object's source back as DDL. Owner names
 * are trimmed and upper-cased before they are compared or written, and in the listing queries a
 * blank owner removes both the filter and its bind value. extractObjectDdl leads the DDL reading:
 * it settles the object's kind, asks DBMS_METADATA, falls back to ALL_SOURCE, and repairs the
 * encoding of what it found. The database character set is cached between calls under m_lock.
 */
#include "database/oracle/dialect/OracleDialect.h"

#include "database/common/cleaner/DdlCleaner.h"
#include "database/common/dialect/CharsetDetectorUtil.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Statement.h"

#include <QRegularExpression>
#include <QSet>

namespace palvorenth {

namespace {

// Built once, on the first call, and shared from then on. The entries are upper case and the
// lookup is case-sensitive, so callers have to pass an upper-case name. A word missing here would
// be written without quotes and break the statement that uses it as a name.
const QSet<QString> &reservedWords() {
    static const QSet<QString> words = {
        QStringLiteral("ACCESS"),    QStringLiteral("ADD"),        QStringLiteral("ALL"),
        QStringLiteral("ALTER"),     QStringLiteral("AND"),        QStringLiteral("ANY"),
        QStringLiteral("AS"),        QStringLiteral("ASC"),        QStringLiteral("AUDIT"),
        QStringLiteral("BETWEEN"),   QStringLiteral("BY"),         QStringLiteral("CHAR"),
        QStringLiteral("CHECK"),     QStringLiteral("CLUSTER"),    QStringLiteral("COLUMN"),
        QStringLiteral("COMMENT"),   QStringLiteral("COMPRESS"),   QStringLiteral("CONNECT"),
        QStringLiteral("CREATE"),    QStringLiteral("CURRENT"),    QStringLiteral("DATE"),
        QStringLiteral("DECIMAL"),   QStringLiteral("DEFAULT"),    QStringLiteral("DELETE"),
        QStringLiteral("DESC"),      QStringLiteral("DISTINCT"),   QStringLiteral("DROP"),
        QStringLiteral("ELSE"),      QStringLiteral("EXCLUSIVE"),  QStringLiteral("EXISTS"),
        QStringLiteral("FILE"),      QStringLiteral("FLOAT"),      QStringLiteral("FOR"),
        QStringLiteral("FROM"),      QStringLiteral("GRANT"),      QStringLiteral("GROUP"),
        QStringLiteral("HAVING"),    QStringLiteral("IDENTIFIED"), QStringLiteral("IMMEDIATE"),
        QStringLiteral("IN"),        QStringLiteral("INCREMENT"),  QStringLiteral("INDEX"),
        QStringLiteral("INITIAL"),   QStringLiteral("INSERT"),     QStringLiteral("INTEGER"),
        QStringLiteral("INTERSECT"), QStringLiteral("INTO"),       QStringLiteral("IS"),
        QStringLiteral("LEVEL"),     QStringLiteral("LIKE"),       QStringLiteral("LOCK"),
        QStringLiteral("LONG"),      QStringLiteral("MAXEXTENTS"), QStringLiteral("MINUS"),
        QStringLiteral("MLSLABEL"),  QStringLiteral("MODE"),       QStringLiteral("MODIFY"),
        QStringLiteral("NOAUDIT"),   QStringLiteral("NOCOMPRESS"), QStringLiteral("NOT"),
        QStringLiteral("NOWAIT"),    QStringLiteral("NULL"),       QStringLiteral("NUMBER"),
        QStringLiteral("OF"),        QStringLiteral("OFFLINE"),    QStringLiteral("ON"),
        QStringLiteral("ONLINE"),    QStringLiteral("OPTION"),     QStringLiteral("OR"),
        QStringLiteral("ORDER"),     QStringLiteral("PCTFREE"),    QStringLiteral("PRIOR"),
        QStringLiteral("PUBLIC"),    QStringLiteral("RAW"),        QStringLiteral("RENAME"),
        QStringLiteral("RESOURCE"),  QStringLiteral("REVOKE"),     QStringLiteral("ROW"),
        QStringLiteral("ROWID"),     QStringLiteral("ROWNUM"),     QStringLiteral("ROWS"),
        QStringLiteral("SELECT"),    QStringLiteral("SESSION"),    QStringLiteral("SET"),
        QStringLiteral("SHARE"),     QStringLiteral("SIZE"),       QStringLiteral("SMALLINT"),
        QStringLiteral("START"),     QStringLiteral("SUCCESSFUL"), QStringLiteral("SYNONYM"),
        QStringLiteral("SYSDATE"),   QStringLiteral("TABLE"),      QStringLiteral("THEN"),
        QStringLiteral("TO"),        QStringLiteral("TRIGGER"),    QStringLiteral("UID"),
        QStringLiteral("UNION"),     QStringLiteral("UNIQUE"),     QStringLiteral("UPDATE"),
        QStringLiteral("USER"),      QStringLiteral("VALIDATE"),   QStringLiteral("VALUES"),
        QStringLiteral("VARCHAR"),   QStringLiteral("VARCHAR2"),   QStringLiteral("VIEW"),
        QStringLiteral("WHENEVER"),  QStringLiteral("WHERE"),      QStringLiteral("WITH"),
    };
    return words;
}

// " <clause> ?" when the owner is given; nothing otherwise. Its parameter goes with it.
QString ownerClause(const QString &owner, const char *clause) {
    // The caller passes WHERE or AND to suit the query it is extending. ownerClause("HR", "AND
    // OWNER") gives " AND OWNER = ?", and the leading space lets it be appended straight to the
    // text.
    return owner.isEmpty() ? QString() : QLatin1Char(' ') + QLatin1String(clause) + QStringLiteral(" = ?");
}

// Binds are positional and the owner is appended last, so the placeholder from ownerClause must
// come after those of the other parameters. Both functions need the same owner value, or the
// number of placeholders and values drifts apart.
QStringList withOwner(QStringList parameters, const QString &owner) {
    if (!owner.isEmpty()) {
        parameters.append(owner);
    }
    return parameters;
}

// " hr " becomes HR. A blank schema becomes an empty owner, which makes the listing queries cover
// each schema the user can see.
QString ownerOf(const QString &schema) {
    return schema.trimmed().toUpper();
}

// SESSION_TRANSFORM settings belong to the database session, so they must be set on the same
// connection that later calls GET_DDL. Turning SQLTERMINATOR off stops GET_DDL from closing its
// text with a semicolon or slash.
const QString METADATA_TRANSFORMS =
    QStringLiteral("BEGIN DBMS_METADATA.SET_TRANSFORM_PARAM(DBMS_METADATA.SESSION_TRANSFORM, 'STORAGE', false); "
                   "DBMS_METADATA.SET_TRANSFORM_PARAM(DBMS_METADATA.SESSION_TRANSFORM, 'TABLESPACE', false); "
                   "DBMS_METADATA.SET_TRANSFORM_PARAM(DBMS_METADATA.SESSION_TRANSFORM, 'SEGMENT_ATTRIBUTES', false); "
                   "DBMS_METADATA.SET_TRANSFORM_PARAM(DBMS_METADATA.SESSION_TRANSFORM, 'SQLTERMINATOR', false); END;");

bool isBlank(const QString &text) {
    return text.trimmed().isEmpty();
}

// The text as the database meant it, tidied: repaired for the database character set, then cleaned.
QString repairedAndCleaned(const QString &text, const QString &charset) {
    // The repair comes first so that the cleaner's patterns work on the mended characters.
    return DdlCleaner::cleanDdl(CharsetDetectorUtil::repairEncoding(text, charset));
}

} // namespace

OracleDialect::OracleDialect() : BaseDialect("palvorenth.dialect.OracleDialect") {}

// Expects an upper-case name: ORDER is found, order is not.
bool OracleDialect::isReservedWord(const QString &upperName) {
    return reservedWords().contains(upperName);
}

// The single rule for names that may go without quotes, used both by quoteIdentifier here and by
// OracleDdlCleaner when it drops quotes. ORDERS passes; Orders fails because Oracle would fold it
// to ORDERS, 1X and _A fail on their first character, ORDER is reserved, and an empty name has no
// first letter. A change here alters generated statements and cleaned DDL alike.
bool OracleDialect::isBareIdentifier(const QString &name) {
    static const QRegularExpression BARE(QStringLiteral("^[A-Z][A-Z0-9_#$]*$"));
    return BARE.match(name).hasMatch() && !isReservedWord(name);
}

QString OracleDialect::dropMaterializedViewIfExistsSql(const QString &qualifiedName) const {
    // Dropping a view that does not exist raises an error, and the handler discards it so the
    // block still succeeds; other errors from the DROP are discarded in the same way. The name
    // sits inside a string literal, so each apostrophe in it is doubled.
    return QStringLiteral("BEGIN EXECUTE IMMEDIATE 'DROP MATERIALIZED VIEW %1'; EXCEPTION WHEN OTHERS THEN NULL; END;")
        .arg(QString(qualifiedName).replace(QLatin1Char('\''), QStringLiteral("''")));
}

std::optional<DatabaseDialect::GeneratedColumnsQuery> OracleDialect::generatedColumnsQuery() const {
    // The placeholders are the owner and then the table name. ALL_TAB_COLS also lists hidden
    // columns, including the virtual ones Oracle creates behind function-based indexes, so the
    // HIDDEN_COLUMN test keeps the result to columns a user declared.
    return GeneratedColumnsQuery{
        QStringLiteral("SELECT COLUMN_NAME FROM ALL_TAB_COLS WHERE OWNER = ? AND TABLE_NAME = ? AND HIDDEN_COLUMN = "
                       "'NO' AND VIRTUAL_COLUMN = 'YES'"),
        GeneratedColumnsQuery::NameCase::Upper, QStringLiteral("COLUMN_NAME"),
        QStringLiteral("Detected virtual column via Oracle dictionary: %1.%2"),
        QStringLiteral("Failed to check Oracle virtual columns dynamically for table %1: %2")};
}

QString OracleDialect::quoteIdentifier(const QString &identifier) const {
    return doubleQuotedUnlessBare(identifier, &OracleDialect::isBareIdentifier);
}

DatabaseDialect::SchemaLocation OracleDialect::locateSchema(db::Connection &connection, const QString &schema) const {
    // The row holds host, database name, container and current schema, in that order. Reading it
    // through value() gives empty texts when no row comes back, where a plain index would run past
    // the end.
    const QStringList row =
        queryRows(connection, QStringLiteral("SELECT SYS_CONTEXT('USERENV', 'SERVER_HOST'), "
                                             "SYS_CONTEXT('USERENV', 'DB_UNIQUE_NAME'), SYS_CONTEXT('USERENV', "
                                             "'CON_NAME'), SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA') FROM DUAL"))
            .value(0);
    // A typed schema is upper-cased as qualify() does.
    const QString name = schema.trimmed().toUpper();
    // A blank schema is reported as the session's current schema, since that is where unqualified
    // names lead.
    return {QStringLiteral("Oracle database %1 on %2").arg(row.value(1), row.value(0)), row.value(2),
            name.isEmpty() ? row.value(3) : name};
}

bool OracleDialect::schemaExists(db::Connection &connection, const QString &schema) const {
    // A blank schema stands for the session's own, so there is nothing to look up.
    if (schema.trimmed().isEmpty())
        return true;
    // Compared in upper case, the same form qualify() writes, so this check and later statements
    // refer to one schema.
    return !queryRows(connection, QStringLiteral("SELECT 1 FROM ALL_USERS WHERE USERNAME = ?"),
                      {schema.trimmed().toUpper()})
                .isEmpty();
}

QString OracleDialect::qualify(const QString &schema, const QString &name) const {
    // Only the schema is folded: hr and HR give the same prefix, while the object name goes on
    // with its case intact.
    return DatabaseDialect::qualify(schema.trimmed().toUpper(), name);
}

QString OracleDialect::getTruncateTableSql(const QString &schema, const QString &tableName) const {
    return QStringLiteral("TRUNCATE TABLE ") + qualify(schema, tableName);
}

QString OracleDialect::getDropTableSql(const QString &schema, const QString &tableName) const {
    // CASCADE CONSTRAINTS also drops the foreign keys of other tables that refer to this one,
    // without which Oracle would refuse the drop. PURGE bypasses the recycle bin, so the table
    // cannot be brought back from there.
    return QStringLiteral("DROP TABLE ") + qualify(schema, tableName) + QStringLiteral(" CASCADE CONSTRAINTS PURGE");
}

// Only reads the dictionary and returns a plan; no ALTER runs here. Both queries select ENABLED
// entries alone, so a key or trigger that was already off is absent from the plan and is not
// turned on by it. Foreign keys come first in the plan, then triggers.
DatabaseDialect::TargetSwitchPlan OracleDialect::planTargetSwitches(db::Connection &connection, const QString &schema,
                                                                    const QStringList &tables) const {
    TargetSwitchPlan plan;
    // The table filter is applied to the rows in this code, so each query needs one bind value
    // however many tables are asked for. Both sides are upper-cased, which makes the match ignore
    // case.
    QSet<QString> wanted;
    for (const QString &table : tables)
        wanted.insert(table.toUpper());
    // A blank schema is the session's current schema, where the run's unqualified names lead.
    const QStringList owner{ownerOf(schema).isEmpty() ? QString() : ownerOf(schema)};
    // Oracle treats an empty text as NULL, so a blank owner turns into the current schema while HR
    // stays HR. The placeholder is there in both cases, which lets the two queries share one
    // parameter list.
    const QString ownerValue = QStringLiteral("NVL(?, SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA'))");
    const QList<QStringList> keys = queryRows(
        connection,
        QStringLiteral("SELECT TABLE_NAME, CONSTRAINT_NAME, VALIDATED FROM ALL_CONSTRAINTS WHERE CONSTRAINT_TYPE = 'R' "
                       "AND STATUS = 'ENABLED' AND OWNER = ") +
            ownerValue + QStringLiteral(" ORDER BY TABLE_NAME, CONSTRAINT_NAME"),
        owner);
    for (const QStringList &row : keys) {
        if (!wanted.contains(row.value(0).toUpper()))
            continue;
        const QString alter = QStringLiteral("ALTER TABLE ") + qualify(schema, row.value(0));
        const QString name = quoteIdentifier(row.value(1));
        const QString novalidate = alter + QStringLiteral(" ENABLE NOVALIDATE CONSTRAINT ") + name;
        // A key that was VALIDATED is to be enabled with VALIDATE, which makes Oracle check the
        // rows already in the table. That fails if a row has no parent, so NOVALIDATE, which
        // checks only later changes, goes along as an alternative. A key that was not validated
        // before gets NOVALIDATE as its normal way back and no alternative.
        const bool validated = row.value(2) == QLatin1String("VALIDATED");
        plan.switches.append({row.value(0),
                              row.value(1),
                              QStringLiteral("FOREIGN KEY"),
                              {alter + QStringLiteral(" DISABLE CONSTRAINT ") + name},
                              {validated ? alter + QStringLiteral(" ENABLE VALIDATE CONSTRAINT ") + name : novalidate},
                              validated ? QStringList{novalidate} : QStringList{}});
    }
    // The filter is on TABLE_OWNER because a trigger may belong to another schema than its table.
    // BASE_OBJECT_TYPE keeps out triggers on views, schemas and the database.
    const QList<QStringList> triggers = queryRows(
        connection,
        QStringLiteral("SELECT TABLE_NAME, OWNER, TRIGGER_NAME FROM ALL_TRIGGERS WHERE BASE_OBJECT_TYPE = 'TABLE' AND "
                       "STATUS = 'ENABLED' AND TABLE_OWNER = ") +
            ownerValue + QStringLiteral(" ORDER BY TABLE_NAME, TRIGGER_NAME"),
        owner);
    for (const QStringList &row : triggers) {
        if (!wanted.contains(row.value(0).toUpper()))
            continue;
        // Qualified with the trigger's own owner, not the table's: for a trigger LOG_T of schema
        // SEC on HR.ORDERS the statement names SEC.LOG_T.
        const QString trigger = qualify(row.value(1), row.value(2));
        // Triggers are named one by one instead of using ALL TRIGGERS, which would also enable
        // those that were off before.
        plan.switches.append({row.value(0),
                              row.value(2),
                              QStringLiteral("TRIGGER"),
                              {QStringLiteral("ALTER TRIGGER ") + trigger + QStringLiteral(" DISABLE")},
                              {QStringLiteral("ALTER TRIGGER ") + trigger + QStringLiteral(" ENABLE")},
                              {}});
    }
    return plan;
}

void OracleDialect::disableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                                  const QList<TableMetadata> &tables) const {
    switchConstraintsAndTriggers(connection, schema, tables, false);
}

void OracleDialect::enableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                                 const QList<TableMetadata> &tables) const {
    switchConstraintsAndTriggers(connection, schema, tables, true);
}

// Collects the statements for all tables first and runs them together at the end. Unlike
// planTargetSwitches it does not look at the current status, so enabling also turns on keys and
// triggers that were disabled beforehand. ENABLE without a further word means ENABLE VALIDATE in
// Oracle, so existing rows are checked at that point.
void OracleDialect::switchConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                                 const QList<TableMetadata> &tables, bool enable) const {
    const QString owner = schema.trimmed().toUpper();
    const QString action = enable ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE");
    // Type R is a foreign key, and the dictionary lists it under the child table. Keys of other
    // tables that point at a listed table are therefore not found through it.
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
            // The second placeholder exists only if the owner clause was added above, so both
            // places must test the same condition.
            if (!owner.isEmpty()) {
                prepared->setString(2, owner);
            }
            const auto rows = prepared->executeQuery();
            while (rows->next()) {
                statements.append(QStringLiteral("ALTER TABLE ") + qualified + QLatin1Char(' ') + action +
                                  QStringLiteral(" CONSTRAINT ") + quoteIdentifier(rows->getString(1)));
            }
        } catch (const db::DbError &error) {
            qCWarning(log()).noquote() << QStringLiteral("Could not query foreign keys for Oracle table %1: %2")
                                              .arg(upperTable, error.message());
        }
        // Placed after the try block so that a table whose key lookup failed still has its
        // triggers switched. Key statements gathered before the failure stay in the list as well.
        statements.append(QStringLiteral("ALTER TABLE ") + qualified + QLatin1Char(' ') + action +
                          QStringLiteral(" ALL TRIGGERS"));
    }
    executeStatements(connection, statements);
}

QList<DatabaseDialect::SchemaObject> OracleDialect::listDetailedViews(db::Connection &connection,
                                                                      const QString &schema) const {
    const QString owner = ownerOf(schema);
    QList<SchemaObject> views;
    // Each of the two queries has its own try block, so a failure in one is logged and the names
    // from the other are still returned.
    try {
        putInPlace(views,
                   queryColumn(connection,
                               QStringLiteral("SELECT VIEW_NAME FROM ALL_VIEWS") + ownerClause(owner, "WHERE OWNER") +
                                   QStringLiteral(" ORDER BY VIEW_NAME"),
                               withOwner({}, owner)),
                   QStringLiteral("VIEW"));
    } catch (const db::DbError &error) {
        qCWarning(log()).noquote() << QStringLiteral("Failed querying ALL_VIEWS: %1").arg(error.message());
    }
    try {
        putInPlace(views,
                   queryColumn(connection,
                               QStringLiteral("SELECT MVIEW_NAME FROM ALL_MVIEWS") + ownerClause(owner, "WHERE OWNER") +
                                   QStringLiteral(" ORDER BY MVIEW_NAME"),
                               withOwner({}, owner)),
                   QStringLiteral("MATERIALIZED VIEW"));
    } catch (const db::DbError &error) {
        qCWarning(log()).noquote() << QStringLiteral("Failed querying ALL_MVIEWS: %1").arg(error.message());
    }
    return views;
}

QStringList OracleDialect::listViews(db::Connection &connection, const QString &schema) const {
    return namesOf(listDetailedViews(connection, schema));
}

QStringList OracleDialect::listSequences(db::Connection &connection, const QString &schema) const {
    const QString owner = ownerOf(schema);
    // A DbError is not caught here and reaches the caller, unlike in listDetailedViews. The
    // dictionary calls this column SEQUENCE_OWNER, not OWNER.
    return queryColumn(connection,
                       QStringLiteral("SELECT SEQUENCE_NAME FROM ALL_SEQUENCES") +
                           ownerClause(owner, "WHERE SEQUENCE_OWNER"),
                       withOwner({}, owner));
}

QStringList OracleDialect::listTriggers(db::Connection &connection, const QString &schema) const {
    const QString owner = ownerOf(schema);
    // Filters on the trigger's owner, so it lists what the schema itself holds, even triggers on
    // another schema's table. planTargetSwitches filters by the table's owner instead.
    return queryColumn(connection,
                       QStringLiteral("SELECT TRIGGER_NAME FROM ALL_TRIGGERS") + ownerClause(owner, "WHERE OWNER"),
                       withOwner({}, owner));
}

QList<DatabaseDialect::SchemaObject> OracleDialect::listDetailedRoutines(db::Connection &connection,
                                                                         const QString &schema) const {
    const QString owner = ownerOf(schema);
    // PACKAGE BODY is left out of the types because extractObjectDdl fetches the body along with
    // its package. Among objects of one name, a package sorts before a Java source, and both
    // before the rest.
    const QList<QStringList> rows = queryRows(
        connection,
        QStringLiteral("SELECT OBJECT_NAME, OBJECT_TYPE FROM ALL_OBJECTS WHERE OBJECT_TYPE IN ('PROCEDURE', "
                       "'FUNCTION', 'PACKAGE', 'JAVA SOURCE', 'TYPE')") +
            ownerClause(owner, "AND OWNER") +
            QStringLiteral(" ORDER BY OBJECT_NAME, CASE OBJECT_TYPE WHEN 'PACKAGE' THEN 1 WHEN 'JAVA SOURCE' THEN 2 "
                           "ELSE 3 END"),
        withOwner({}, owner));
    QList<SchemaObject> routines;
    for (const QStringList &row : rows) {
        const SchemaObject routine(row.value(0), row.value(1));
        // Without an owner the query spans schemas but does not select the owner, so HR.PAY and
        // OPS.PAY of the same type arrive as two equal rows. The first is kept.
        if (!routines.contains(routine)) {
            routines.append(routine);
        }
    }
    return routines;
}

QStringList OracleDialect::listProceduresAndFunctions(db::Connection &connection, const QString &schema) const {
    return namesOf(listDetailedRoutines(connection, schema));
}

QString OracleDialect::databaseCharset(db::Connection &connection) const {
    // Held during the query as well, so a second thread waits for the answer instead of asking
    // again.
    const QMutexLocker lock(&m_lock);
    // A null text means not read yet. After a failed query it stays null and the next call tries
    // again; once filled, it serves later calls whichever connection they pass.
    if (m_databaseCharset.isNull()) {
        try {
            m_databaseCharset = queryFirstValue(
                connection,
                QStringLiteral("SELECT VALUE FROM NLS_DATABASE_PARAMETERS WHERE PARAMETER = 'NLS_CHARACTERSET'"));
        } catch (const db::DbError &error) {
            qCDebug(log()).noquote() << QStringLiteral("Failed to read NLS_CHARACTERSET: %1").arg(error.message());
        }
    }
    return m_databaseCharset;
}

QString OracleDialect::fetchMetadataDdl(db::Connection &connection, const QString &owner, const QString &name,
                                        const QString &metadataKind) const {
    try {
        // Repeated on each call because the connection may be a session where the transforms were
        // never set.
        connection.createStatement()->execute(METADATA_TRANSFORMS);
    } catch (const db::DbError &) {
        // Without the transforms the text merely carries storage clauses, which the cleaner removes.
    }
    // GET_DDL takes the kind, the name and the schema in that order. An empty owner is passed as a
    // null text, which leaves the schema to the session.
    const QString ddl = queryFirstValue(connection, QStringLiteral("SELECT DBMS_METADATA.GET_DDL(?, ?, ?) FROM DUAL"),
                                        {metadataKind, name, owner.isEmpty() ? QString() : owner});
    return ddl.isNull() ? QString() : DdlCleaner::cleanDdl(ddl);
}

// GET_DDL raises for a name it does not find rather than returning nothing, so the upper-case form is
// tried both after an empty answer and after an error; the last error is the one reported.
QString OracleDialect::fetchMetadataDdlEitherCase(db::Connection &connection, const QString &owner, const QString &name,
                                                  const QString &metadataKind) const {
    const QString upper = name.toUpper();
    // An upper-case name has no second spelling to try, so its error goes straight to the caller.
    // For Orders the lookups are Orders and then ORDERS.
    if (upper == name) {
        return fetchMetadataDdl(connection, owner, name, metadataKind);
    }
    QString ddl;
    try {
        ddl = fetchMetadataDdl(connection, owner, name, metadataKind);
    } catch (const db::DbError &) {
    }
    return isBlank(ddl) ? fetchMetadataDdl(connection, owner, upper, metadataKind) : ddl;
}

// Tries GET_DDL with the name as given and then in upper case, and reads ALL_SOURCE if neither
// gives any text. Java names are often mixed case, which is why the given spelling goes first.
// Database errors are swallowed or logged on the way, so a failure looks to the caller like an
// empty result.
QString OracleDialect::javaSourceText(db::Connection &connection, const QString &owner, const QString &name) const {
    const QString upper = name.toUpper();
    QStringList candidates{name};
    if (upper != name) {
        candidates.append(upper);
    }
    for (const QString &candidate : candidates) {
        if (isBlank(candidate)) {
            continue;
        }
        try {
            const QString ddl = fetchMetadataDdl(connection, owner, candidate, QStringLiteral("JAVA_SOURCE"));
            if (!isBlank(ddl)) {
                return ddl;
            }
        } catch (const db::DbError &) {
        }
    }
    try {
        // The values are bound as name, upper-case name, owner, matching the placeholders from
        // left to right; the type condition after the owner is a literal and takes none.
        const QStringList lines =
            queryColumn(connection,
                        QStringLiteral("SELECT TEXT FROM ALL_SOURCE WHERE (NAME = ? OR UPPER(NAME) = ?)") +
                            ownerClause(owner, "AND OWNER") + QStringLiteral(" AND TYPE = 'JAVA SOURCE' ORDER BY LINE"),
                        withOwner({name, upper}, owner));
        if (lines.isEmpty()) {
            return {};
        }
        QString text;
        for (const QString &line : lines) {
            text += line;
        }
        text = text.trimmed();
        // ALL_SOURCE keeps the Java code without its CREATE line, so the heading is rebuilt around
        // it. For a source named Util it reads NAMED "Util", with quotes because the name would
        // otherwise be folded to upper case. The slash on its own line ends the statement for
        // script tools.
        if (!text.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive)) {
            return QStringLiteral("CREATE OR REPLACE AND RESOLVE JAVA SOURCE NAMED \"") + name +
                   QStringLiteral("\" AS\n") + text + QStringLiteral("\n/");
        }
        if (!text.endsWith(QLatin1Char('/')) && !text.endsWith(QLatin1Char(';'))) {
            text += QStringLiteral("\n/");
        }
        return text;
    } catch (const db::DbError &error) {
        qCWarning(log()).noquote()
            << QStringLiteral("ALL_SOURCE extraction for JAVA SOURCE %1 failed: %2").arg(name, error.message());
        return {};
    }
}

QString OracleDialect::allSourceText(db::Connection &connection, const QString &owner, const QString &name,
                                     const QString &kind) const {
    QString filter;
    // Either package kind reads both the declaration and the body. A kind matched by none of these
    // branches, such as ROUTINE, leaves the filter empty, and each source stored under the name is
    // read.
    if (kind == QLatin1String("PACKAGE") || kind == QLatin1String("PACKAGE BODY")) {
        filter = QStringLiteral(" AND TYPE IN ('PACKAGE', 'PACKAGE BODY')");
    } else if (kind == QLatin1String("TYPE")) {
        filter = QStringLiteral(" AND TYPE IN ('TYPE', 'TYPE BODY')");
    } else if (kind == QLatin1String("PROCEDURE") || kind == QLatin1String("FUNCTION") ||
               kind == QLatin1String("TRIGGER")) {
        // The kind can be written into the query as a literal because this branch admits just
        // three fixed words.
        filter = QStringLiteral(" AND TYPE = '") + kind + QLatin1Char('\'');
    }
    try {
        // Declarations rank 1 and everything else 2, so a package or type comes before its body,
        // which cannot compile without it. LINE then keeps the text of each in order.
        const QList<QStringList> rows = queryRows(
            connection,
            QStringLiteral("SELECT TYPE, TEXT FROM ALL_SOURCE WHERE (NAME = ? OR NAME = ?)") +
                ownerClause(owner, "AND OWNER") + filter +
                QStringLiteral(" ORDER BY CASE TYPE WHEN 'PACKAGE' THEN 1 WHEN 'TYPE' THEN 1 ELSE 2 END, LINE"),
            withOwner({name, name.toUpper()}, owner));
        QString text;
        QString currentType;
        bool needsCreate = false;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QString &type = rows[i].value(0);
            // A change of TYPE starts a new unit. A slash line closes the one before, so a package
            // and its body come out as two separate statements, and needsCreate is set for the new
            // unit's heading.
            if (i == 0 || type != currentType) {
                if (i > 0) {
                    text += QStringLiteral("\n/\n");
                }
                currentType = type;
                needsCreate = true;
            }
            const QString &line = rows[i].value(1);
            // Skipped without clearing needsCreate, so the prefix still lands on the first line
            // that has text.
            if (line.isNull()) {
                continue;
            }
            // ALL_SOURCE text starts at the object's kind, so the line "PACKAGE PAY AS" becomes
            // "CREATE OR REPLACE PACKAGE PAY AS".
            if (needsCreate && !line.trimmed().toUpper().startsWith(QLatin1String("CREATE"))) {
                text += QStringLiteral("CREATE OR REPLACE ");
            }
            needsCreate = false;
            // No separator is added, as the lines of stored PL/SQL carry their own line breaks.
            text += line;
        }
        text = text.trimmed();
        if (text.isEmpty()) {
            return {};
        }
        // A text ending in "END;" already has its semicolon and gets no slash; only one that ends
        // in neither sign does.
        if (!text.endsWith(QLatin1Char('/')) && !text.endsWith(QLatin1Char(';'))) {
            text += QStringLiteral("\n/");
        }
        return text;
    } catch (const db::DbError &error) {
        qCWarning(log()).noquote()
            << QStringLiteral("ALL_SOURCE extraction failed for %1: %2").arg(name, error.message());
        return {};
    }
}

QString OracleDialect::detectKind(db::Connection &connection, const QString &owner, const QString &name,
                                  const QString &kind) const {
    try {
        // An exact spelling wins over the upper-case one, and the type ranking settles what is
        // left. The ranking matters because a materialized view also appears as a TABLE of the
        // same name, and a package or type shares its name with its body. The name is appended
        // after withOwner because its third use, in ORDER BY, follows the owner's placeholder.
        const QString detected = queryFirstValue(
            connection,
            QStringLiteral("SELECT OBJECT_TYPE FROM ALL_OBJECTS WHERE (OBJECT_NAME = ? OR OBJECT_NAME = ?)") +
                ownerClause(owner, "AND OWNER") +
                QStringLiteral(" ORDER BY CASE WHEN OBJECT_NAME = ? THEN 1 ELSE 2 END, CASE OBJECT_TYPE WHEN "
                               "'MATERIALIZED VIEW' THEN 1 WHEN 'JAVA SOURCE' THEN 2 WHEN 'PACKAGE' THEN 3 WHEN "
                               "'TYPE' THEN 4 ELSE 5 END"),
            withOwner({name, name.toUpper()}, owner) << name);
        // With no match, or after an error, the caller's kind is kept, so the extraction can still
        // try with it.
        return detected.isNull() ? kind : detected.trimmed().toUpper();
    } catch (const db::DbError &error) {
        qCWarning(log()).noquote()
            << QStringLiteral("Failed to detect exact object type for %1: %2").arg(name, error.message());
        return kind;
    }
}

QString OracleDialect::extractObjectDdl(db::Connection &connection, const QString &schema, const QString &objectName,
                                        const QString &objectType) const {
    QString kind = objectType.trimmed().toUpper();
    const QString owner = ownerOf(schema);
    const QString name = objectName.trimmed();
    // ROUTINE is not an Oracle object type, and a VIEW may really be a materialized view, which
    // GET_DDL knows under another kind. Both are therefore looked up, as is an empty kind; any
    // other kind is taken as given.
    if (kind.isEmpty() || kind == QLatin1String("ROUTINE") || kind == QLatin1String("VIEW")) {
        kind = detectKind(connection, owner, name, kind);
    }
    // Read up front because each return below needs it, even the last one.
    const QString charset = databaseCharset(connection);

    if (kind == QLatin1String("JAVA SOURCE")) {
        const QString text = javaSourceText(connection, owner, name);
        // A blank text does not end the search; control goes on to the GET_DDL attempt below.
        if (!isBlank(text)) {
            return repairedAndCleaned(text, charset);
        }
    }

    // GET_DDL spells these kinds with an underscore where the dictionary uses a space, so
    // MATERIALIZED VIEW becomes MATERIALIZED_VIEW. MVIEW is accepted as a short form of the same
    // kind.
    const QString metadataKind = kind == QLatin1String("MATERIALIZED VIEW") || kind == QLatin1String("MVIEW")
                                     ? QStringLiteral("MATERIALIZED_VIEW")
                                 : kind == QLatin1String("JAVA SOURCE") ? QStringLiteral("JAVA_SOURCE")
                                                                        : kind;
    // An empty kind or ROUTINE means detectKind found no real type, and GET_DDL cannot be asked
    // without one.
    if (!kind.isEmpty() && kind != QLatin1String("ROUTINE")) {
        try {
            QString ddl = fetchMetadataDdlEitherCase(connection, owner, name, metadataKind);
            if (kind == QLatin1String("PACKAGE") && !isBlank(ddl)) {
                QString body;
                try {
                    body = fetchMetadataDdlEitherCase(connection, owner, name, QStringLiteral("PACKAGE_BODY"));
                } catch (const db::DbError &) {
                    // A package without a body, or one this user may not read: the package declaration alone.
                }
                if (!isBlank(body)) {
                    ddl += QStringLiteral("\n/\n") + body;
                }
            }
            // A blank answer is treated like an error: both fall through to ALL_SOURCE.
            if (!isBlank(ddl)) {
                return repairedAndCleaned(ddl, charset);
            }
        } catch (const db::DbError &error) {
            qCWarning(log()).noquote() << QStringLiteral("DBMS_METADATA.GET_DDL failed for %1 (as %2) %3: %4")
                                              .arg(kind, metadataKind, name, error.message());
        }
    }

    // Kinds whose text ALL_SOURCE holds. Views and tables are not stored there, and JAVA SOURCE is
    // absent because javaSourceText has already read that view.
    static const QStringList SOURCE_KINDS{QStringLiteral("ROUTINE"),      QStringLiteral("FUNCTION"),
                                          QStringLiteral("PROCEDURE"),    QStringLiteral("PACKAGE"),
                                          QStringLiteral("PACKAGE BODY"), QStringLiteral("TYPE"),
                                          QStringLiteral("TRIGGER")};
    if (SOURCE_KINDS.contains(kind)) {
        const QString text = allSourceText(connection, owner, name, kind);
        if (!isBlank(text)) {
            return repairedAndCleaned(text, charset);
        }
    }
    // Reached when no source gave any text. It passes on the type and name as the caller wrote
    // them, not the trimmed and detected forms.
    return CharsetDetectorUtil::repairEncoding(notExtractedDdl(objectType, objectName), charset);
}

} // namespace palvorenth
