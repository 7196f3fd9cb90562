#pragma once

#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <vector>

class PhoneEntriesController;

// The recipient search's hits, grouped by person: each person once with photo and name, each
// hit on its own row of 20 with its label and unified number. It reads the hits and the
// selection from the results controller it is bound to ("phoneEntries", "selectionIndexes"),
// turns a click into a selection and a double click into a choice, and tells its window how
// tall it wants to be. It never takes the keyboard focus.
class SearchResultView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 20;
    static constexpr int kPhotoColumn = 44;
    static constexpr int kNameColumn = 86;
    static constexpr int kLabelColumn = 85;
    static constexpr int kNumberGap = 5;

    struct Columns
    {
        qreal name = kNameColumn;
        qreal label = kLabelColumn;
        qreal hitX = 0; // where a hit's own area begins
        qreal numberX = 0;
        qreal numberWidth = 0;
    };
    // The label column shrinks first, down to 26, then the name column by at most 40.
    [[nodiscard]] static Columns columnsForWidth(qreal width);

    explicit SearchResultView(QWidget* parent = nullptr);
    ~SearchResultView() override;

    [[nodiscard]] static QStringList exposedBindings();
    // "phoneEntries" (the controller's arranged objects) or "selectionIndexes".
    void bind(const QString& binding, PhoneEntriesController* container);
    void unbind(const QString& binding);
    [[nodiscard]] PhoneEntriesController* phoneEntryContainer() const;
    [[nodiscard]] PhoneEntriesController* selectionIndexesContainer() const;

    [[nodiscard]] float desiredHeight() const;
    // The row of hit `index`; outside the list the top row.
    [[nodiscard]] QRectF rectForIndex(int index) const;
    // The hit at `position` (view coordinates); a point between or under rows belongs to the
    // hit above it; -1 for an empty list or above the first row.
    [[nodiscard]] int indexForPosition(const QPointF& position) const;
    // For assistive technology: how many hits are listed, what hit `index` reads as (name,
    // label, number) and whether it is selected.
    [[nodiscard]] int hitCount() const { return count(); }
    [[nodiscard]] QString hitText(int index) const;
    [[nodiscard]] bool isHitSelected(int index) const;
    // Takes the scroll view's width and at least its height.
    void resizeToFit();
    void noteEnclosingScrollView();

Q_SIGNALS:
    // Painted; tests and the benchmark wait for it.
    void didDraw();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void phoneEntriesDidChange();
    void selectionIndexesDidChange();
    void ensureLayout() const;
    [[nodiscard]] int count() const;
    void scrollRowToVisible(const QRectF& row);
    void followSuperview(QWidget* superview);
    void updateAccessibleDescription();

    QPointer<PhoneEntriesController> m_entries;
    QPointer<PhoneEntriesController> m_selection;
    QPointer<QWidget> m_followedSuperview;

    // The layout of the current hits: row tops, and per hit its group's top and index.
    mutable bool m_layoutValid = false;
    mutable std::vector<int> m_rowTops;
    mutable std::vector<int> m_groupTops;
    mutable std::vector<int> m_groupIndexes;
    mutable int m_singleHitGroups = 0;
};
