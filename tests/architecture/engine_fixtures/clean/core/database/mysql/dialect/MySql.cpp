// Tells whether the given engine is MySQL, by one comparison.
bool sameEngine(DatabaseType other) { return other == DatabaseType::MYSQL; }
