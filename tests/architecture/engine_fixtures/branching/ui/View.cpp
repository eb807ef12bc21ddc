// Shows the field for any engine but Oracle, which hides it.
void View::show() { field->setVisible(DatabaseType::ORACLE != engine); }
