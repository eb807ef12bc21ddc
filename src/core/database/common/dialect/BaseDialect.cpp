/*
 * Builds generic SQL text from table metadata and runs small catalogue queries and statement
 * batches for the engine dialects. The CREATE TABLE and CREATE INDEX generators fix the overall
 * shape, while virtual calls such as mapColumnType, computedColumnForm and createIndexName let an
 * engine change single parts. The object listings answer with empty lists until an engine
 * overrides them. queryColumn and queryFirstValue are both built on queryRows, which lets database
 * errors through, whereas executeStatements logs them and carries on. The only state held here is
 * the log category.
 */
#include "database/common/dialect/BaseDialect.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SqlType.h"
#include "db/Statement.h"

#include <QHash>

namespace palvorenth {

namespace {

// Expects trimmed, lower-case text. The parenthesis belongs to the test so that a default merely
// beginning with the letters "as", such as ascii('a'), is not taken for a computed column.
bool startsWithGenerationExpression(const QString &lowerDefault) {
    return lowerDefault.startsWith(QLatin1String("generated always as")) ||
           lowerDefault.startsWith(QLatin1String("as (")) || lowerDefault.startsWith(QLatin1String("as("));
}

QString parenthesised(const QString &expression) {
    if (expression.startsWith(QLatin1Char('('))) {
        return expression;
    }
    return QLatin1Char('(') + expression + QLatin1Char(')');
}

} // namespace

BaseDialect::BaseDialect(const char *categoryName) : m_log(categoryName) {}

bool BaseDialect::isVirtual(const ColumnMetadata &column) {
    return column.isVirtualColumn() || startsWithGenerationExpression(column.getDefaultValue().trimmed().toLower());
}

// Words after the parentheses survive: "timestamp(6) with time zone" gives "TIMESTAMP WITH TIME
// ZONE". Without a "(" followed by a later ")" the name is just upper-cased and trimmed.
QString BaseDialect::baseTypeName(const QString &typeName) {
    QString upper = typeName.toUpper();
    const qsizetype open = upper.indexOf(QLatin1Char('('));
    const qsizetype close = upper.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close > open) {
        upper.remove(open, close - open + 1);
    }
    return upper.trimmed();
}

QString BaseDialect::wrapQuoted(const QString &text, QChar open, QChar close) {
    QString escaped = text;
    // Only the closing character ends the quoted name, so only it is doubled: in square brackets
    // a]b becomes [a]]b], while an inner "[" stays single.
    escaped.replace(close, QString(2, close));
    return open + escaped + close;
}

// The null test comes first, so isBare is not called with a null name. The name goes to isBare
// exactly as given, without trimming or a change of case.
QString BaseDialect::doubleQuotedUnlessBare(const QString &identifier, bool (*isBare)(const QString &)) {
    if (identifier.isNull()) {
        return QStringLiteral("");
    }
    return isBare(identifier) ? identifier : wrapQuoted(identifier, QLatin1Char('"'), QLatin1Char('"'));
}

// Builds one indented line without the comma, which the caller adds. The lower-case copy serves
// only for recognising prefixes; what is written comes from the trimmed original, so the case of
// literals and names is kept.
QString BaseDialect::columnDefinition(const ColumnMetadata &column) const {
    const QString defaultText = column.getDefaultValue().trimmed();
    const QString lowerDefault = defaultText.toLower();
    const bool isVirtualColumn = isVirtual(column);
    const ComputedColumnForm computedForm = computedColumnForm();
    QString line = QStringLiteral("    ") + quoteIdentifier(column.getName());

    // This form has to return before the type and NOT NULL are added, since it takes neither.
    if (computedForm == ComputedColumnForm::UntypedAs && isVirtualColumn) {
        if (lowerDefault.startsWith(QLatin1String("as "))) {
            line += QLatin1Char(' ') + defaultText;
        } else if (!defaultText.isEmpty()) {
            line += QStringLiteral(" AS ") + parenthesised(defaultText);
        }
        return line;
    }

    line += QLatin1Char(' ') + mapColumnType(column);
    if (!column.isNullable()) {
        line += QStringLiteral(" NOT NULL");
    }
    if (defaultText.isEmpty()) {
        return line;
    }
    if (isVirtualColumn) {
        // A default reported as "as (expr)" already carries the keyword; wrapping it again would give
        // "AS (as (expr))", which no engine parses.
        QString expression = defaultText;
        // For "as (a + b)" cutting two characters and trimming leaves "(a + b)". parenthesised
        // then adds no second pair, and the TypedAs form writes " AS (a + b)".
        if (lowerDefault.startsWith(QLatin1String("as (")) || lowerDefault.startsWith(QLatin1String("as("))) {
            expression = defaultText.mid(2).trimmed();
        }
        // Such a default is already a whole clause, so it is copied as it stands, whichever typed
        // form the engine uses.
        if (lowerDefault.startsWith(QLatin1String("generated always as"))) {
            line += QLatin1Char(' ') + defaultText;
        } else if (computedForm == ComputedColumnForm::TypedGeneratedStored) {
            line += QStringLiteral(" GENERATED ALWAYS AS ") + parenthesised(expression) + QStringLiteral(" STORED");
        } else if (computedForm == ComputedColumnForm::TypedAs) {
            line += QStringLiteral(" AS ") + parenthesised(expression);
        }
    } else if (lowerDefault.startsWith(QLatin1String("generated "))) {
        // Reached by texts such as "generated by default as identity", which isVirtual does not
        // recognise from the text. They are clauses of their own and must not follow the word
        // DEFAULT.
        line += QLatin1Char(' ') + defaultText;
    } else {
        // The text is copied without quoting or escaping, so a string default must already carry
        // its quotes.
        line += QStringLiteral(" DEFAULT ") + defaultText;
    }
    return line;
}

QString BaseDialect::generateCreateTableDdl(const TableMetadata &table, const QString &targetSchema) const {
    QString ddl =
        QStringLiteral("CREATE TABLE ") + qualify(targetSchema, table.getTableName()) + QStringLiteral(" (\n");
    const QList<ColumnMetadata> &columns = table.getColumns();
    const bool hasPrimaryKey = !table.getPrimaryKeys().isEmpty();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        ddl += columnDefinition(columns[i]);
        // The primary key constraint follows the columns, so the last column needs a comma exactly
        // when there is a key. Two columns without a key give one comma, with a key two.
        const bool more = i + 1 < columns.size() || hasPrimaryKey;
        ddl += more ? QStringLiteral(",\n") : QStringLiteral("\n");
    }
    if (hasPrimaryKey) {
        QStringList keyColumns;
        for (const QString &key : table.getPrimaryKeys()) {
            keyColumns.append(quoteIdentifier(key));
        }
        // The prefix is joined to the table name before quoting, so the constraint name is quoted
        // as one identifier.
        ddl += QStringLiteral("    CONSTRAINT ") + quoteIdentifier(QStringLiteral("PK_") + table.getTableName()) +
               QStringLiteral(" PRIMARY KEY (") + keyColumns.join(QStringLiteral(", ")) + QStringLiteral(")\n");
    }
    ddl += QLatin1Char(')');
    return ddl;
}

QStringList BaseDialect::generateCreateIndexDdl(const TableMetadata &table, const QString &targetSchema) const {
    QStringList statements;
    for (const IndexMetadata &index : table.getIndexes()) {
        // An index reported without columns gets no statement, as "()" would not be valid SQL. The
        // result can therefore be shorter than the table's index list.
        if (index.getColumns().isEmpty()) {
            continue;
        }
        QStringList columns;
        for (const QString &column : index.getColumns()) {
            columns.append(quoteIdentifier(column));
        }
        statements.append(QStringLiteral("CREATE ") + (index.isUnique() ? QStringLiteral("UNIQUE ") : QString()) +
                          QStringLiteral("INDEX ") + createIndexName(targetSchema, index.getName()) +
                          QStringLiteral(" ON ") + qualify(targetSchema, table.getTableName()) + QStringLiteral(" (") +
                          columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    return statements;
}

QString BaseDialect::createIndexName(const QString &schema, const QString &indexName) const {
    return qualify(schema, indexName);
}

QString BaseDialect::indexTargetClause(const QString &schema, const QString &indexName) const {
    return QStringLiteral("INDEX ") + createIndexName(schema, indexName);
}

// Uses qualify directly, so overriding createIndexName changes CREATE INDEX and indexTargetClause
// but not this statement. The table name is ignored here; an engine that needs it in DROP INDEX
// has to override the method.
QString BaseDialect::getDropIndexSql(const QString &schema, const QString &indexName, const QString &) const {
    return QStringLiteral("DROP INDEX ") + qualify(schema, indexName);
}

// An empty list from these four defaults does not prove that the schema has no such objects: the
// connection is not queried.
QStringList BaseDialect::listViews(db::Connection &, const QString &) const {
    return {};
}
QStringList BaseDialect::listSequences(db::Connection &, const QString &) const {
    return {};
}
QStringList BaseDialect::listTriggers(db::Connection &, const QString &) const {
    return {};
}
QStringList BaseDialect::listProceduresAndFunctions(db::Connection &, const QString &) const {
    return {};
}

QString BaseDialect::notExtractedDdl(const QString &objectType, const QString &objectName) {
    return QStringLiteral("-- DDL not extracted for ") + objectType + QLatin1Char(' ') + objectName;
}

QString BaseDialect::extractObjectDdl(db::Connection &, const QString &, const QString &objectName,
                                      const QString &objectType) const {
    return notExtractedDdl(objectType, objectName);
}

// The tests run from character types to exact numerics, and what neither branch handles is
// returned as reported, with its case and parentheses unchanged.
QString BaseDialect::mapColumnType(const ColumnMetadata &column) const {
    const QString &typeName = column.getTypeName();
    if (typeName.isNull()) {
        return QStringLiteral("VARCHAR(255)");
    }
    const QString upper = typeName.toUpper();
    if (upper.contains(QLatin1String("VARCHAR")) || upper.contains(QLatin1String("CHAR"))) {
        // The length comes from the column size, with 255 for a size of zero or less. baseTypeName
        // first removes a length already in the name, so "varchar2(50)" with size 50 gives
        // "VARCHAR2(50)" and not two lengths.
        const int size = column.getColumnSize() > 0 ? column.getColumnSize() : 255;
        return baseTypeName(typeName) + QLatin1Char('(') + QString::number(size) + QLatin1Char(')');
    }
    if (upper.contains(QLatin1String("DECIMAL")) || upper.contains(QLatin1String("NUMERIC")) ||
        upper == QLatin1String("NUMBER")) {
        // Size 10 with 2 digits turns "NUMBER" into "NUMBER(10, 2)". Without a positive size, or
        // with negative digits, the name is returned as it is. Zero digits are valid and are
        // written. NUMBER is compared whole, so "NUMBER(10)" keeps its own precision.
        if (column.getColumnSize() > 0 && column.getDecimalDigits() >= 0) {
            return baseTypeName(typeName) + QLatin1Char('(') + QString::number(column.getColumnSize()) +
                   QStringLiteral(", ") + QString::number(column.getDecimalDigits()) + QLatin1Char(')');
        }
    }
    return typeName;
}

QList<QStringList> BaseDialect::queryRows(db::Connection &connection, const QString &sql,
                                          const QStringList &parameters) {
    const std::unique_ptr<db::PreparedStatement> statement = connection.prepareStatement(sql);
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        // Parameter positions start at 1, list indexes at 0.
        const int position = static_cast<int>(i + 1);
        if (parameters[i].isNull()) {
            statement->setNull(position, db::SqlType::VARCHAR);
        } else {
            statement->setString(position, parameters[i]);
        }
    }
    // Declared after the statement, so the result set is destroyed before the statement it came
    // from, also when an error is thrown. The rows are copied into texts first, so the returned
    // list needs neither of them.
    const std::unique_ptr<db::ResultSet> rows = statement->executeQuery();
    QList<QStringList> result;
    const int columns = rows->getColumnCount();
    while (rows->next()) {
        QStringList row;
        row.reserve(columns);
        for (int column = 1; column <= columns; ++column) {
            const db::Value &value = rows->getValue(column);
            row.append(value.isNull() ? QString() : value.toString());
        }
        result.append(row);
    }
    return result;
}

QStringList BaseDialect::queryColumn(db::Connection &connection, const QString &sql, const QStringList &parameters) {
    QStringList values;
    for (const QStringList &row : queryRows(connection, sql, parameters)) {
        // A row whose first value is NULL still adds a null text, so the list has one entry per
        // row.
        values.append(row.value(0));
    }
    return values;
}

QString BaseDialect::queryFirstValue(db::Connection &connection, const QString &sql, const QStringList &parameters) {
    const QList<QStringList> rows = queryRows(connection, sql, parameters);
    // A null answer can mean either no row or a NULL in the first one. The query is read to its
    // end even though one value is used, so the SQL should keep its result small.
    return rows.isEmpty() ? QString() : rows.first().value(0);
}

void BaseDialect::putInPlace(QList<SchemaObject> &objects, const QStringList &names, const QString &kind) {
    QHash<QString, qsizetype> positions;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Names are compared exactly, case included. If the list already holds a name twice, the
        // later position wins.
        positions.insert(objects[i].getName(), i);
    }
    for (const QString &name : names) {
        const auto found = positions.constFind(name);
        if (found != positions.constEnd()) {
            objects[found.value()] = SchemaObject(name, kind);
        } else {
            // The size is taken before the append, so it is the index the new object will get.
            // Recording it lets a name repeated in names replace its first entry. With objects A,
            // B and names B, C, B is replaced at 1 and C is added at 2.
            positions.insert(name, objects.size());
            objects.append(SchemaObject(name, kind));
        }
    }
}

QStringList BaseDialect::namesOf(const QList<SchemaObject> &objects) {
    QStringList names;
    names.reserve(objects.size());
    for (const SchemaObject &object : objects) {
        names.append(object.getName());
    }
    return names;
}

void BaseDialect::executeStatements(db::Connection &connection, const QStringList &statements) const {
    const std::unique_ptr<db::Statement> statement = connection.createStatement();
    for (const QString &sql : statements) {
        // The try is inside the loop so that one rejected statement does not stop those after it.
        // Only DbError is caught; other exceptions leave the method and end the batch.
        try {
            statement->execute(sql);
        } catch (const db::DbError &error) {
            // Both texts go into one arg call, which fills the places in a single pass. With two
            // chained calls, a "%2" inside the SQL would be taken for the place of the message.
            qCWarning(m_log).noquote() << QStringLiteral("Non-fatal statement error during constraint/trigger "
                                                         "management: %1 -> %2")
                                              .arg(sql, error.message());
        }
    }
}

} // namespace palvorenth
