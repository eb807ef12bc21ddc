#pragma once

#include "db/Connection.h"
#include "db/MemoryResultSet.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <memory>
#include <vector>

namespace palvorenth::test {

// A stand-in connection for engines no test server runs (Oracle, SQL Server): it answers the SQL texts
// and metadata listings it was given with canned rows, fails the ones it was told to fail, and records
// every call with its parameters, fetch size and time-out. SQL it has no answer for fails loudly.
class ScriptedConnection : public db::Connection {
public:
    struct Call {
        QString kind; // "query", "update", "execute", or a listing name such as "getColumns"
        QString sql;  // the SQL text, or the listing's arguments joined by "|"
        QStringList parameters;
        int fetchSize = 0;
        int queryTimeout = 0;
    };

    using Row = std::vector<db::Value>;

    explicit ScriptedConnection(DatabaseType type, QString catalog = QStringLiteral("ORCL"));

    // Answers the exact SQL text (or listing name) with these columns and rows, every time it is asked.
    void answer(const QString &sqlOrListing, const QStringList &columns, const std::vector<Row> &rows = {});
    // Makes the exact SQL text (or listing name) fail with a database error.
    void fail(const QString &sqlOrListing, const QString &message, const QString &sqlState = QStringLiteral("42000"));

    const QList<Call> &calls() const { return m_calls; }
    QStringList sqlTexts() const;

    // Value helpers for rows.
    static db::Value text(const char *value) { return value ? db::Value::text(QString::fromUtf8(value)) : db::Value(); }
    static db::Value number(qint64 value) { return db::Value::fromInt(value); }
    static db::Value null() { return db::Value(); }

    // --- db::Connection
    DatabaseType getDatabaseType() const override { return m_type; }
    QString getDriverName() const override { return QStringLiteral("scripted"); }
    QString getUrl() const override { return QStringLiteral("scripted:") + m_type.name(); }
    QString getUserName() const override { return QStringLiteral("tester"); }
    void close() override { m_closed = true; }
    bool isClosed() const override { return m_closed; }
    bool isValid(int) override { return !m_closed; }
    void setReadOnly(bool readOnly) override { m_readOnly = readOnly; }
    bool isReadOnly() const override { return m_readOnly; }
    void setAutoCommit(bool autoCommit) override { m_autoCommit = autoCommit; }
    bool getAutoCommit() const override { return m_autoCommit; }
    void commit() override {}
    void rollback() override {}
    QString getCatalog() override { return m_catalog; }
    void setCatalog(const QString &catalog) override { m_catalog = catalog; }
    QString getSchema() override { return QString(); }
    QString getDatabaseProductName() override { return m_type.getDisplayName(); }
    QString getDatabaseProductVersion() override { return QStringLiteral("0"); }
    int getDatabaseMajorVersion() override { return 0; }
    int getDatabaseMinorVersion() override { return 0; }
    std::unique_ptr<db::Statement> createStatement() override;
    std::unique_ptr<db::PreparedStatement> prepareStatement(const QString &sql) override;
    std::unique_ptr<db::ResultSet> getTables(const QString &catalog, const QString &schemaPattern,
                                             const QString &tableNamePattern, const QStringList &types) override;
    std::unique_ptr<db::ResultSet> getColumns(const QString &catalog, const QString &schemaPattern,
                                              const QString &tableNamePattern,
                                              const QString &columnNamePattern) override;
    std::unique_ptr<db::ResultSet> getPrimaryKeys(const QString &catalog, const QString &schema,
                                                  const QString &table) override;
    std::unique_ptr<db::ResultSet> getImportedKeys(const QString &catalog, const QString &schema,
                                                   const QString &table) override;
    std::unique_ptr<db::ResultSet> getIndexInfo(const QString &catalog, const QString &schema, const QString &table,
                                                bool unique, bool approximate) override;

    // Records a call and gives its scripted answer (raising the scripted failure, if any).
    std::unique_ptr<db::ResultSet> respond(Call call);

private:
    struct Script {
        QStringList columns;
        std::vector<Row> rows;
        bool fails = false;
        QString message;
        QString sqlState;
    };

    DatabaseType m_type;
    QString m_catalog;
    bool m_closed = false;
    bool m_readOnly = false;
    bool m_autoCommit = true;
    QHash<QString, Script> m_scripts;
    QList<Call> m_calls;
};

} // namespace palvorenth::test
