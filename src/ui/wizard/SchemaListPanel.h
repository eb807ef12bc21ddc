#pragma once

#include "ui/wizard/SchemaFilterProxy.h"
#include "ui/wizard/SchemaKind.h"

#include <QString>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTableView;

namespace palvorenth::ui {

class SchemaDdlPane;
class SchemaRowModel;

// One tab of the schema step: the action row (fetch, bulk actions on the rows shown, badges), the filter
// row (search, exclusion or type choice, segment) and the list beside its DDL pane. The tables tab and the
// four object tabs share this layout; the step's controllers fetch the rows and read the DDL, and the step
// view fills the pane.
class SchemaListPanel : public QWidget {
    Q_OBJECT
public:
    using Segment = SchemaFilterProxy::Segment;

    SchemaListPanel(SchemaKind kind, SchemaRowModel *rows, QWidget *parent = nullptr);

    SchemaKind kind() const { return m_kind; }
    bool isTables() const { return m_kind == SchemaKind::Tables; }
    SchemaRowModel *rows() const { return m_rows; }
    SchemaFilterProxy *proxy() const { return m_proxy; }
    QTableView *table() const { return m_table; }
    SchemaDdlPane *ddlPane() const { return m_ddl; }
    QPushButton *fetchButton() const { return m_fetch; }
    QPushButton *selectAllButton() const { return m_selectAll; }
    QPushButton *unselectAllButton() const { return m_unselectAll; }
    QPushButton *invertButton() const { return m_invert; }
    QLineEdit *searchField() const { return m_search; }
    // Tables only.
    QLineEdit *exclusionField() const { return m_exclusion; }
    // Object tabs only.
    QComboBox *typeChoice() const { return m_types; }
    QPushButton *segmentButton(Segment segment) const;
    QLabel *countBadge() const { return m_count; }
    // Tables only.
    QLabel *selectionBadge() const { return m_selection; }

    // Bulk actions on the rows the filter shows; hidden rows keep their selection.
    void selectVisible();
    void unselectVisible();
    void invertVisible();
    void setSegment(Segment segment);

    // While tables are read the count badge says so; an error replaces it until the next fetch.
    void showReading();
    void showError(const QString &message);
    void clearNotice();
    void updateBadges();
    // Rebuilds the type choice from the rows, keeping the choice while it still exists.
    void rebuildTypeChoice();

    // The chosen row of the list (a source row), or -1.
    int chosenRow() const;
    void chooseRow(int sourceRow);
    void chooseFirstIfNone();
    // The hint shown before any row is chosen.
    QString placeholderText() const;
    void resetDdlPane();

signals:
    void chosenRowChanged(int sourceRow);
    void badgesChanged();

private:
    enum class Notice { None, Reading, Error };

    QWidget *buildActionRow();
    QWidget *buildFilterRow();
    void bulk(const std::function<bool(bool)> &change);

    SchemaKind m_kind;
    SchemaRowModel *m_rows;
    SchemaFilterProxy *m_proxy;
    QTableView *m_table = nullptr;
    SchemaDdlPane *m_ddl = nullptr;
    QSplitter *m_split = nullptr;
    QPushButton *m_fetch = nullptr;
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_unselectAll = nullptr;
    QPushButton *m_invert = nullptr;
    QLineEdit *m_search = nullptr;
    QLineEdit *m_exclusion = nullptr;
    QComboBox *m_types = nullptr;
    QButtonGroup *m_segments = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_selection = nullptr;
    QLabel *m_empty = nullptr;
    Notice m_notice = Notice::None;
    QString m_error;
};

} // namespace palvorenth::ui
