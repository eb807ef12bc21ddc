/*
 * Rewrites Oracle DDL as plain text with regular expressions, so each method takes a string and
 * hands back a new one without touching a database. cleanDdl chains the removal patterns, drops
 * quotes that carry no meaning and ends with a whitespace pass, while the other methods each make
 * one kind of change that a caller can apply alone. The patterns are shared constants, so an edit
 * to one reaches each method that uses it. OracleDialect::isBareIdentifier decides which names may
 * stand without quotes.
 */
#include "database/oracle/cleaner/OracleDdlCleaner.h"

#include "database/oracle/dialect/OracleDialect.h"

namespace palvorenth {

// Group 1 is the name without its quotes. A name holding a space, a dot or another sign outside
// the class does not match, so it keeps its quotes.
const QRegularExpression OracleDdlCleaner::DOUBLE_QUOTED_IDENTIFIER(QStringLiteral("\"([A-Za-z0-9_#$]+)\""));
// Possessive runs: the same matches as the plain form, without the exponential retries on an
// unclosed parenthesis.
const QRegularExpression OracleDdlCleaner::STORAGE_BLOCK(
    QStringLiteral("(?i)\\bSTORAGE\\s*+\\((?:[^)(]++|\\((?:[^)(]++|\\([^)(]*+\\))*+\\))*+\\)"));
const QRegularExpression
    OracleDdlCleaner::TABLESPACE_CLAUSE(QStringLiteral("(?i)\\bTABLESPACE\\s+(\"[A-Za-z0-9_#$]+\"|[A-Za-z0-9_#$]+)"));
// The leading word boundary keeps LOGGING from matching the tail of NOLOGGING, which would leave a
// stray NO in the text.
const QRegularExpression OracleDdlCleaner::SEGMENT_ATTRIBUTES(QStringLiteral(
    "(?i)\\b(PCTFREE\\s+\\d+|PCTUSED\\s+\\d+|INITRANS\\s+\\d+|MAXTRANS\\s+\\d+|SEGMENT\\s+CREATION\\s+"
    "(?:IMMEDIATE|DEFERRED)|NOCOMPRESS|COMPRESS(?:\\s+[A-Za-z0-9_#$]+)?|LOGGING|NOLOGGING|BUFFER_POOL\\s+"
    "(?:DEFAULT|KEEP|RECYCLE)|FLASH_CACHE\\s+(?:DEFAULT|KEEP|NONE)|CELL_FLASH_CACHE\\s+(?:DEFAULT|KEEP|NONE))\\b"));
// A match always starts at the first blank of a run, so only run starts are tried (linear time).
const QRegularExpression
    OracleDdlCleaner::SEQUENCE_PARTITION_CLAUSE(QStringLiteral("(?i)(?<!\\s)\\s++\\b(?:NO)?PARTITION\\b"));
// The lookahead passes over a CREATE that already says OR REPLACE. Group 1 is the object kind,
// which must follow CREATE directly.
const QRegularExpression
    OracleDdlCleaner::CREATE_OBJECT_PATTERN(QStringLiteral("(?i)\\bCREATE\\s+(?!OR\\s+REPLACE\\b)(TRIGGER|PROCEDURE|"
                                                           "FUNCTION|PACKAGE(?:\\s+BODY)?|VIEW|TYPE(?:\\s+BODY)?)\\b"));
// A BYTE or CHAR already present is matched but not captured, so a replacement drops the old unit
// instead of adding a second one. NVARCHAR2 and NCHAR do not match, as no word boundary precedes
// their inner part.
const QRegularExpression OracleDdlCleaner::VARCHAR_SEMANTICS_PATTERN(
    QStringLiteral("(?i)\\b(VARCHAR2|VARCHAR|CHAR)\\b\\s*\\(\\s*(\\d+)(?:\\s+(?:BYTE|CHAR))?\\s*\\)"));

namespace {
bool isBlank(const QString &text) {
    return text.trimmed().isEmpty();
}
} // namespace

QString OracleDdlCleaner::cleanDdl(const QString &ddl) const {
    if (isBlank(ddl)) {
        return ddl;
    }
    // The body is Java code, where the quote removal below would turn a literal such as "ABC" into
    // ABC. Only the whitespace is tidied.
    if (isJavaSource(ddl, QString())) {
        return cleanWhitespace(ddl);
    }
    QString text = removeAll(ddl, STORAGE_BLOCK);
    text = removeAll(text, TABLESPACE_CLAUSE);
    text = removeAll(text, SEGMENT_ATTRIBUTES);
    // The pattern matches a plain PARTITION too and would cut that word out of a PARTITION BY
    // clause, hence the test for SEQUENCE first.
    if (text.toUpper().contains(QLatin1String("SEQUENCE"))) {
        text = removeAll(text, SEQUENCE_PARTITION_CLAUSE);
    }
    // Quotes go only where Oracle reads the bare name back as the same name: upper case, starting with a
    // letter, not a reserved word. "ORDER", "Orders" and "1X" keep theirs.
    text = replaceEach(text, DOUBLE_QUOTED_IDENTIFIER, [](const QRegularExpressionMatch &match) {
        const QString inner = match.captured(1);
        return OracleDialect::isBareIdentifier(inner) ? inner : match.captured(0);
    });
    return cleanWhitespace(text);
}

bool OracleDdlCleaner::isSequence(const QString &ddl, const QString &objectType) const {
    if (!objectType.isNull() && objectType.trimmed().toUpper().contains(QLatin1String("SEQ"))) {
        return true;
    }
    return !ddl.isNull() && ddl.toUpper().contains(QLatin1String("SEQUENCE"));
}

QString OracleDdlCleaner::cleanForExecution(const QString &ddl, const QString &objectType) const {
    const QString text = BaseDdlCleaner::cleanForExecution(ddl, objectType);
    if (isSequence(text, objectType)) {
        return removeAll(text, SEQUENCE_PARTITION_CLAUSE);
    }
    return text;
}

QString OracleDdlCleaner::adaptSchema(const QString &ddl, const QString &sourceSchema,
                                      const QString &targetSchema) const {
    if (ddl.isNull() || isBlank(sourceSchema)) {
        return ddl;
    }
    const QString source = sourceSchema.trimmed();
    const QString target = targetSchema.isNull() ? QString() : targetSchema.trimmed();
    // The first pass handles the owner in upper case, as the dictionary usually holds it. A source
    // typed as Sales gets a second pass for the mixed-case spelling; for HR both spellings are the
    // same and one pass is enough.
    QString text = replaceSchemaPrefixes(ddl, source.toUpper(), target.toUpper(), QLatin1Char('"'), QLatin1Char('"'));
    if (source != source.toUpper()) {
        text = replaceSchemaPrefixes(text, source, target, QLatin1Char('"'), QLatin1Char('"'));
    }
    return text;
}

QString OracleDdlCleaner::ensureReplaceOrAlter(const QString &ddl, const QString &objectType) const {
    if (isBlank(ddl) || isMaterializedView(ddl) || isJavaSource(ddl, objectType)) {
        return ddl;
    }
    return replaceFirst(ddl, CREATE_OBJECT_PATTERN, [](const QRegularExpressionMatch &match) {
        return QStringLiteral("CREATE OR REPLACE ") + match.captured(1);
    });
}

QString OracleDdlCleaner::applyVarcharSemantics(const QString &ddl, std::optional<VarcharSemantics> semantics) const {
    if (isBlank(ddl) || !semantics || *semantics == VarcharSemantics::AS_IS) {
        return ddl;
    }
    const QString unit = semantics->name();
    // With CHAR as the unit, VARCHAR2(20 BYTE) and VARCHAR2(20) both become VARCHAR2(20 CHAR).
    return replaceEach(ddl, VARCHAR_SEMANTICS_PATTERN, [&unit](const QRegularExpressionMatch &match) {
        return match.captured(1) + QLatin1Char('(') + match.captured(2) + QLatin1Char(' ') + unit + QLatin1Char(')');
    });
}

QString OracleDdlCleaner::stripStorageClauses(const QString &ddl) const {
    if (isBlank(ddl)) {
        return ddl;
    }
    QString text = removeAll(ddl, STORAGE_BLOCK);
    text = removeAll(text, TABLESPACE_CLAUSE);
    return removeAll(text, SEGMENT_ATTRIBUTES);
}

QString OracleDdlCleaner::stripDoubleQuotes(const QString &ddl) const {
    if (isBlank(ddl)) {
        return ddl;
    }
    // Case is folded on purpose here, but a reserved word or a name that cannot start a bare identifier
    // ("ORDER", "1X", "_A") keeps its quotes: without them the statement would not parse.
    return replaceEach(ddl, DOUBLE_QUOTED_IDENTIFIER, [](const QRegularExpressionMatch &match) {
        const QString inner = match.captured(1);
        // Looser than cleanDdl: "Orders" becomes Orders, which Oracle then reads as ORDERS.
        return OracleDialect::isBareIdentifier(inner.toUpper()) ? inner : match.captured(0);
    });
}

bool OracleDdlCleaner::isJavaSource(const QString &ddl, const QString &objectType) const {
    return DatabaseDdlCleaner::isJavaSource(ddl, objectType);
}

} // namespace palvorenth
