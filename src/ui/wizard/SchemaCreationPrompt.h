#pragma once

#include <QString>

class QWidget;

namespace palvorenth::ui {

// The question before the program creates a missing target schema: what is missing, why it matters, and
// Create Schema or Cancel (the default). Asked by the connection step and the summary.
class SchemaCreationPrompt {
public:
    // True when the user chose to create the schema.
    static bool confirm(QWidget *owner, const QString &schema);
};

} // namespace palvorenth::ui
