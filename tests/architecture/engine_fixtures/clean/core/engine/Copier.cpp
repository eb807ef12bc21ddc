void copy(const Dialect &dialect) {
    // The dialect knows whether the session must name the database first: no engine is compared here.
    if (dialect.routinesNeedDatabaseSelected()) useDatabase();
    const DatabaseType fallback = DatabaseType::ORACLE;
}
