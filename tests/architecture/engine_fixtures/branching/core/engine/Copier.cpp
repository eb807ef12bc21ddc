void copy(const Dialect &dialect) {
    const DatabaseType target = dialect.getDatabaseType();
    // A comment saying target == DatabaseType::MYSQL is no branch.
    if (target == DatabaseType::MYSQL) useDatabase();
    const DatabaseType fallback = DatabaseType::ORACLE;
}
