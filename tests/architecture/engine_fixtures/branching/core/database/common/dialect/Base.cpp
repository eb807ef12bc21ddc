// Yields "A" for Oracle and "B" for any other database type.
QString Base::clause() const {
    switch (getDatabaseType()) {
    case DatabaseType::ORACLE: return "A";
    default: return "B";
    }
}
