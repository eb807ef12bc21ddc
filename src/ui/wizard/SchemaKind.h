#pragma once

#include <QString>
#include <array>

namespace palvorenth::ui {

// The five kinds of objects the schema step lists, in tab order.
enum class SchemaKind { Tables, Views, Sequences, Triggers, Routines };

inline constexpr std::array<SchemaKind, 5> ALL_SCHEMA_KINDS = {
    SchemaKind::Tables, SchemaKind::Views, SchemaKind::Sequences, SchemaKind::Triggers, SchemaKind::Routines};
inline constexpr std::array<SchemaKind, 4> OBJECT_SCHEMA_KINDS = {SchemaKind::Views, SchemaKind::Sequences,
                                                                  SchemaKind::Triggers, SchemaKind::Routines};

inline int indexOf(SchemaKind kind) {
    return static_cast<int>(kind);
}

} // namespace palvorenth::ui

namespace palvorenth::ui {

// The texts of a kind: its fetch button, empty-list text and tab (bundle keys), the word used in the DDL
// pane ("Select a VIEW to inspect...") and the category name of console lines and progress titles.
struct SchemaKindTexts {
    QString fetchKey;
    QString emptyKey;
    QString tabKey;
    QString word;
    QString category;
};

inline SchemaKindTexts textsOf(SchemaKind kind) {
    switch (kind) {
    case SchemaKind::Tables:
        return {QStringLiteral("schema.fetch.btn"), QStringLiteral("schema.table.empty"),
                QStringLiteral("schema.tab.tables"), QStringLiteral("TABLE"), QStringLiteral("Tables")};
    case SchemaKind::Views:
        return {QStringLiteral("schema.fetch.views.btn"), QStringLiteral("schema.views.empty"),
                QStringLiteral("schema.tab.views"), QStringLiteral("VIEW"), QStringLiteral("Views")};
    case SchemaKind::Sequences:
        return {QStringLiteral("schema.fetch.sequences.btn"), QStringLiteral("schema.sequences.empty"),
                QStringLiteral("schema.tab.sequences"), QStringLiteral("SEQUENCE"), QStringLiteral("Sequences")};
    case SchemaKind::Triggers:
        return {QStringLiteral("schema.fetch.triggers.btn"), QStringLiteral("schema.triggers.empty"),
                QStringLiteral("schema.tab.triggers"), QStringLiteral("TRIGGER"), QStringLiteral("Triggers")};
    case SchemaKind::Routines:
        break;
    }
    return {QStringLiteral("schema.fetch.routines.btn"), QStringLiteral("schema.routines.empty"),
            QStringLiteral("schema.tab.routines"), QStringLiteral("ROUTINE"), QStringLiteral("Routines")};
}

} // namespace palvorenth::ui
