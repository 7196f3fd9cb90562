/*
 * Supplies assistive technology with a list interface for SearchResultView and one row interface
 * per hit. resultListFactory, registered through installResultListAccessibility, returns an
 * AccessibleResultList for a SearchResultView object. That list creates AccessibleResultRow
 * objects on demand, registers them with QAccessible and keeps their ids by index. Rows hold only
 * the view and an index, and they ask the view for text, bounds and selection at each call, so
 * they follow the hits as the hits change.
 */
#include "app/views/SearchResultAccessible.h"

#include "app/views/SearchResultView.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace {

// A row has no QObject of its own, and every answer is read live from the view by index: a cached
// row for index 3 reads whatever hit is third now.
class AccessibleResultRow : public QAccessibleInterface
{
public:
    AccessibleResultRow(SearchResultView* view, int index) : m_view(view), m_index(index) {}

    // Turns false once the view is destroyed (the QPointer clears) or the hits shrink below this
    // index.
    bool isValid() const override { return m_view && m_index < m_view->hitCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_view);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return m_view->hitText(m_index);
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // Accessibility expects screen coordinates, so the row's view rectangle is mapped to
        // global.
        const QRect row = m_view->rectForIndex(m_index).toAlignedRect();
        return QRect(m_view->mapToGlobal(row.topLeft()), row.size());
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selected = m_view->isHitSelected(m_index);
        state.invisible = !m_view->isVisible();
        return state;
    }

private:
    QPointer<SearchResultView> m_view;
    int m_index;
};

class AccessibleResultList : public QAccessibleWidget
{
public:
    explicit AccessibleResultList(SearchResultView* view)
        : QAccessibleWidget(view, QAccessible::List)
    {}

    // The list created and registered these rows, so it deletes them through QAccessible when it
    // goes.
    ~AccessibleResultList() override
    {
        for (QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return view()->hitCount(); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Each index is registered once, so repeated queries for the same hit return the same
        // interface and id.
        if (const auto known = m_rows.constFind(index); known != m_rows.cend())
            return QAccessible::accessibleInterface(*known);
        auto* row = new AccessibleResultRow(view(), index);
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = view()->mapFromGlobal(QPoint(x, y));
        if (!view()->rect().contains(local))
            return nullptr;
        // Above the first row indexForPosition gives -1, which child() rejects with null.
        return child(view()->indexForPosition(local));
    }

private:
    SearchResultView* view() const { return static_cast<SearchResultView*>(widget()); }

    mutable QHash<int, QAccessible::Id> m_rows;
};

QAccessibleInterface* resultListFactory(const QString& className, QObject* object)
{
    // Checked as a widget before the static cast, since the factory is asked for any object.
    if (className == QLatin1String("SearchResultView") && object && object->isWidgetType())
        return new AccessibleResultList(static_cast<SearchResultView*>(object));
    return nullptr;
}

} // namespace

void installResultListAccessibility()
{
    // A function-local static is initialised only once, so every caller after the first leaves the
    // factory list unchanged.
    static const bool installed = [] {
        QAccessible::installFactory(resultListFactory);
        return true;
    }();
    Q_UNUSED(installed)
}
