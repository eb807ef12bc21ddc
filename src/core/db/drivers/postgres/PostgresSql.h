#pragma once

#include <QString>
#include <QStringList>

namespace palvorenth::db {

// SQL text helpers for the PostgreSQL driver.
class PostgresSql {
public:
    // Rewrites "?" placeholders as $1, $2 ... outside literals, quoted names, comments and dollar
    // quotes; counts them.
    static QString convertPlaceholders(const QString &sql, int &count);

    // Recognises "INSERT INTO <table> (<columns>) VALUES (?, ?, ...)" with one placeholder per column and
    // nothing else; gives "<table> (<columns>)" as written, for a COPY ... FROM STDIN. Empty otherwise.
    static QString copyTarget(const QString &sql);
};

} // namespace palvorenth::db
