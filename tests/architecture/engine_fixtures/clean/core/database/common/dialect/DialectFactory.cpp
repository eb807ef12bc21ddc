// Hands out the mysql dialect for MySQL, otherwise the oracle one.
const Dialect &get(DatabaseType type) {
    if (type == DatabaseType::MYSQL) return mysql;
    return oracle;
}
