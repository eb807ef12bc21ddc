#pragma once

#include <QSortFilterProxyModel>
#include <QStringList>
#include <functional>

namespace palvorenth::ui {

class SchemaRowModel;

// The filtered and sorted view of one list of the schema step. A row is shown when it passes the
// exclusion patterns (tables), the search text (the name, and for objects also the type), the type choice
// (objects) and the segment (all, selected, not selected). Hidden rows keep their selection. The "#"
// column numbers the rows as shown, from 1.
class SchemaFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum class Segment { All, Selected, NotSelected };

    explicit SchemaFilterProxy(SchemaRowModel *rows, bool searchTypes, QObject *parent = nullptr);

    void setSearchText(const QString &text);
    // The exclusion text as typed; its patterns hide matching names.
    void setExclusionText(const QString &text);
    // A type text to show only (compared ignoring case); empty shows every type.
    void setTypeChoice(const QString &type);
    void setSegment(Segment segment);
    Segment segment() const { return m_segment; }

    // The source rows currently shown, in display order.
    QList<int> visibleSourceRows() const;
    bool hidesRows() const;

    QVariant data(const QModelIndex &index, int role) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    SchemaRowModel *m_rows;
    bool m_searchTypes;
    QString m_search;
    QStringList m_patterns;
    QString m_type;
    Segment m_segment = Segment::All;
};

} // namespace palvorenth::ui
