#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace palvorenth {

// One of the four engines the program copies between. A value type around an enumeration, so that
// an engine carries its display name, default port, address template and driver identifier.
class DatabaseType {
public:
    // Declaration order is the order of every engine list shown to users.
    enum Value { ORACLE, POSTGRESQL, MYSQL, SQL_SERVER };

    constexpr DatabaseType(Value value) : m_value(value) {}

    static QList<DatabaseType> values();
    // The persisted form is the constant name; unknown names give nothing.
    static std::optional<DatabaseType> fromName(const QString &name);

    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

    QString name() const;
    QString getDisplayName() const;
    int getDefaultPort() const;
    QString getUrlTemplate() const;
    QString getDriverName() const;
    QString toString() const { return getDisplayName(); }

    // The template with {host}, {port} and {database} filled in. A null host means localhost, a port of 0
    // or less means the default port, a null database leaves its place empty.
    QString buildConnectionUrl(const QString &host, int port, const QString &database) const;

private:
    Value m_value;
};

} // namespace palvorenth
