/*
 * Draws the recipient search's hits as person groups and keeps the view in step with the results
 * controller it is bound to. Controller signals mark the cached layout stale, and ensureLayout
 * rebuilds the row and group positions from the controller's person keys before any drawing, hit
 * test or height query uses them. resizeToFit makes the view as wide as the enclosing scroll
 * area's viewport and at least as tall. An event filter watches that viewport for resizes and
 * moves with each reparenting. Selection changes repaint, scroll the first selected row into view,
 * refresh the accessible description and ask an enclosing ResultChildWindow to adjust its frame.
 * Clicks write the selection back to the controller.
 */
#include "app/views/SearchResultView.h"

#include "app/addressbook/NumberDisplay.h"
#include "app/base/AppStrings.h"
#include "app/models/PhoneEntriesController.h"
#include "app/views/DesktopManners.h"
#include "app/views/ResultChildWindow.h"
#include "app/views/SearchResultAccessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

namespace {

// The names bind and unbind match and exposedBindings reports.
const QString kPhoneEntriesBinding = QStringLiteral("phoneEntries");
const QString kSelectionIndexesBinding = QStringLiteral("selectionIndexes");

// The faces named for the list may be missing: the nearest sans face of these sizes serves.
QFont listFont(int pixelSize, bool bold)
{
    // The SansSerif style hint lets font matching pick another sans face when Helvetica is absent.
    QFont font(QStringLiteral("Helvetica"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Made at the first drawing and kept: every drawing shares them.
struct TextAttributes
{
    QFont font;
    // Kept beside the font so drawText can elide without building metrics for each string.
    QFontMetricsF metrics;
    QColor colour;
    Qt::Alignment alignment;
};

const TextAttributes& nameAttributes()
{
    // Names use 12 px bold black, left-aligned; the statics are built on the first call and kept
    // for the process.
    static const QFont font = listFont(12, true);
    static const TextAttributes attributes{font, QFontMetricsF(font), Qt::black,
                                           Qt::AlignLeft | Qt::AlignTop};
    return attributes;
}

const TextAttributes& labelAttributes()
{
    // Labels use 10 px bold mid-grey, right-aligned, so a label ends just before the number.
    static const QFont font = listFont(10, true);
    static const TextAttributes attributes{font, QFontMetricsF(font),
                                           QColor::fromRgbF(0.5f, 0.5f, 0.5f),
                                           Qt::AlignRight | Qt::AlignTop};
    return attributes;
}

const TextAttributes& numberAttributes()
{
    // Numbers use 12 px regular black.
    static const QFont font = listFont(12, false);
    static const TextAttributes attributes{font, QFontMetricsF(font), Qt::black,
                                           Qt::AlignLeft | Qt::AlignTop};
    return attributes;
}

void drawText(QPainter& painter, const QRectF& rect, const QString& text,
              const TextAttributes& attributes, const QColor& onSelection = QColor())
{
    // Empty text, or a column squeezed to zero or less (numberWidth goes negative on a very narrow
    // view), draws nothing.
    if (text.isEmpty() || rect.width() <= 0)
        return;
    painter.setFont(attributes.font);
    // The default invalid colour means the attribute's own colour; a valid one is the text colour
    // on the selection.
    painter.setPen(onSelection.isValid() ? onSelection : attributes.colour);
    // Eliding in the middle keeps both the start and the end of a long name or number.
    painter.drawText(rect, int(attributes.alignment) | Qt::TextSingleLine,
                     attributes.metrics.elidedText(text, Qt::ElideMiddle, rect.width()));
}

const QColor& stripeColour(int group)
{
    static const QColor white = Qt::white;
    static const QColor grey = QColor::fromRgbF(0.95f, 0.95f, 0.95f);
    // Even groups are white and odd ones light grey, so neighbouring persons alternate.
    return group % 2 == 0 ? white : grey;
}

} // namespace

SearchResultView::Columns SearchResultView::columnsForWidth(qreal width)
{
    Columns columns;
    // spare is what is left for the number after the fixed 215 of photo, name and label. Below 105
    // the shortfall d comes first from the label, up to 59 (85 down to 26), then from the name, at
    // most 40 (86 down to 46). Width 300: d 20, label 65, hitX 130, numberX 200, numberWidth 100.
    // Width 200: d 120, label 26, name 46, hitX 90, numberX 121, numberWidth 79. From 320 on the
    // defaults hold.
    const float spare = float(width) - kPhotoColumn - kNameColumn - kLabelColumn;
    if (spare < 105) {
        const float d = 105 - spare;
        if (d < 59) {
            columns.label = kLabelColumn - d;
        } else {
            columns.label = 26;
            columns.name = kNameColumn - std::min(40.0f, d - 59);
        }
    }
    columns.hitX = kPhotoColumn + columns.name;
    columns.numberX = columns.hitX + columns.label + kNumberGap;
    columns.numberWidth = width - columns.numberX;
    return columns;
}

SearchResultView::SearchResultView(QWidget* parent) : QWidget(parent)
{
    // Every construction calls the installer, but only the first call registers the factory that
    // gives this view its list interface.
    installResultListAccessibility();
    setObjectName(QStringLiteral("searchResultView"));
    // The recipient field keeps the keyboard focus while the list is shown.
    setFocusPolicy(Qt::NoFocus);
    // This holds because paintEvent fills each dirty rectangle with white before drawing anything.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(AppStrings::localized("search_results"));
}

SearchResultView::~SearchResultView() = default;

QStringList SearchResultView::exposedBindings()
{
    return {kPhoneEntriesBinding, kSelectionIndexesBinding};
}

void SearchResultView::bind(const QString& binding, PhoneEntriesController* container)
{
    // Binding a name again first disconnects the previous controller, so each binding follows one
    // controller; an unknown name changes nothing.
    if (binding == kPhoneEntriesBinding) {
        unbind(binding);
        m_entries = container;
        if (container)
            connect(container, &PhoneEntriesController::arrangedObjectsChanged, this,
                    &SearchResultView::phoneEntriesDidChange);
    } else if (binding == kSelectionIndexesBinding) {
        unbind(binding);
        m_selection = container;
        if (container)
            connect(container, &PhoneEntriesController::selectionIndexesChanged, this,
                    &SearchResultView::selectionIndexesDidChange);
    } else {
        return;
    }
    // A new controller may bring other hits, so the layout is rebuilt lazily and the view resized
    // and repainted.
    m_layoutValid = false;
    resizeToFit();
    update();
}

void SearchResultView::unbind(const QString& binding)
{
    // Unbinding a name that is not bound, or an unknown name, returns without a relayout.
    if (binding == kPhoneEntriesBinding && m_entries) {
        disconnect(m_entries, &PhoneEntriesController::arrangedObjectsChanged, this,
                   &SearchResultView::phoneEntriesDidChange);
        m_entries = nullptr;
    } else if (binding == kSelectionIndexesBinding && m_selection) {
        disconnect(m_selection, &PhoneEntriesController::selectionIndexesChanged, this,
                   &SearchResultView::selectionIndexesDidChange);
        m_selection = nullptr;
    } else {
        return;
    }
    m_layoutValid = false;
    resizeToFit();
    update();
}

PhoneEntriesController* SearchResultView::phoneEntryContainer() const
{
    return m_entries;
}

PhoneEntriesController* SearchResultView::selectionIndexesContainer() const
{
    return m_selection;
}

int SearchResultView::count() const
{
    // A destroyed controller clears the QPointer and reads as no hits.
    return m_entries ? m_entries->count() : 0;
}

namespace {
// The number as the user reads it elsewhere, not in the unified form that searches compare.
QString shownNumber(const PhoneBookEntry& entry)
{
    // The unified number shows only when no number is stored.
    const QString stored = entry.value(PhoneBookEntry::Key::phoneNumber);
    return stored.isEmpty() ? entry.unifiedPhoneNumber() : NumberDisplay::formatted(stored);
}
} // namespace

QString SearchResultView::hitText(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const PhoneBookEntry& entry = *m_entries->arrangedObjectAt(index);
    QStringList parts;
    // Empty parts are dropped so no separators double: a hit without a label reads as name, then
    // number.
    for (const QString& part : {entry.displayStringName(),
                                entry.value(PhoneBookEntry::Key::phoneLabel), shownNumber(entry)}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}

bool SearchResultView::isHitSelected(int index) const
{
    // Without a selection controller, or out of range, the answer is false before the controller
    // is asked.
    return m_selection && index >= 0 && index < count() &&
           m_selection->selectionIndexes().contains(index);
}

// Rebuilds only after the bindings or the hits changed; the members are mutable so const queries
// can fill the cache. Consecutive hits with the same person key form one group, so one person
// makes one group only if the controller places those hits side by side. A group of k hits takes
// max(k, 2) rows, because its band holds a photo and two name lines. Persons A, A, B: rows at 0
// and 20, and B's group at 40.
void SearchResultView::ensureLayout() const
{
    if (m_layoutValid)
        return;
    m_layoutValid = true;
    const int n = count();
    m_rowTops.resize(size_t(n));
    m_groupTops.resize(size_t(n));
    m_groupIndexes.resize(size_t(n));
    m_singleHitGroups = 0;
    // Starting at -40 makes the first group's advance of 40 land it at 0.
    int groupTop = -2 * kRowHeight;
    int r = 0;
    int group = -1;
    int person = 0;
    for (int i = 0; i < n; ++i) {
        const int id = m_entries->sortPersonKeyAt(i);
        if (i == 0 || id != person) {
            // r is still 0 when the group just closed had one hit, whose second band row adds
            // height.
            if (i > 0 && r == 0)
                ++m_singleHitGroups;
            // The closing group advances by max(r + 1, 2) rows, r + 1 being its hit count.
            groupTop += (std::max(r, 1) + 1) * kRowHeight;
            r = 0;
            ++group;
            person = id;
        } else {
            ++r;
        }
        m_groupTops[size_t(i)] = groupTop;
        m_groupIndexes[size_t(i)] = group;
        m_rowTops[size_t(i)] = groupTop + kRowHeight * r;
    }
    // The last group closes after the loop and counts too if it had a single hit.
    if (n > 0 && r == 0)
        ++m_singleHitGroups;
}

float SearchResultView::desiredHeight() const
{
    ensureLayout();
    // One row per hit plus one per single-hit group: for A, A, B that is 3 + 1 rows, 80 pixels,
    // the bottom of B's band.
    return float(kRowHeight * count() + kRowHeight * m_singleHitGroups);
}

QRectF SearchResultView::rectForIndex(int index) const
{
    ensureLayout();
    const QRectF bounds = rect();
    if (index < 0 || index >= count())
        return {bounds.x(), bounds.y(), bounds.width(), qreal(kRowHeight)};
    return {bounds.x(), qreal(m_rowTops[size_t(index)]), bounds.width(), qreal(kRowHeight)};
}

int SearchResultView::indexForPosition(const QPointF& position) const
{
    ensureLayout();
    if (count() == 0)
        return -1;
    // The last row whose top is not below the point: the row holding it, or the hit above.
    const auto after = std::upper_bound(m_rowTops.begin(), m_rowTops.end(), position.y(),
                                        [](qreal y, int top) { return y < top; });
    // Tops 0, 20, 40 for A, A, B: y 30 gives 1, y 70 (B's empty second row) gives 2, y -5 gives
    // -1, and points below the last row give the last hit.
    return int(after - m_rowTops.begin()) - 1;
}

void SearchResultView::resizeToFit()
{
    // The view acts only as the document widget of a scroll area, its parent being that area's
    // viewport; elsewhere its size is left alone.
    auto* scrollArea = parentWidget()
                           ? qobject_cast<QAbstractScrollArea*>(parentWidget()->parentWidget())
                           : nullptr;
    if (!scrollArea || scrollArea->viewport() != parentWidget())
        return;
    const int oldWidth = width();
    const QRect content = scrollArea->viewport()->rect();
    // At least the viewport's height keeps short lists filled with white, while taller lists make
    // the area scroll.
    const int height = std::max(int(desiredHeight()), content.height());
    resize(content.width(), height);
    // When the viewport got wider, the strip right of the old width is queued for repainting.
    if (content.width() > oldWidth)
        update(oldWidth + content.x(), content.y(), content.width() - oldWidth, height);
}

void SearchResultView::noteEnclosingScrollView()
{
    // Watching the parent lets the viewport's own resizes resize the view.
    if (parentWidget())
        followSuperview(parentWidget());
    resizeToFit();
}

void SearchResultView::followSuperview(QWidget* superview)
{
    // Following the same widget twice would install the filter twice; switching moves it, so at
    // most one widget is watched.
    if (m_followedSuperview == superview)
        return;
    if (m_followedSuperview)
        m_followedSuperview->removeEventFilter(this);
    m_followedSuperview = superview;
    if (superview)
        superview->installEventFilter(this);
}

bool SearchResultView::event(QEvent* event)
{
    // Watching stops while parentWidget is still the old parent; the new parent can be followed
    // only after the base class has applied ParentChange.
    if (event->type() == QEvent::ParentAboutToChange)
        followSuperview(nullptr);
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange) {
        followSuperview(parentWidget());
        resizeToFit();
    }
    return handled;
}

bool SearchResultView::eventFilter(QObject* watched, QEvent* event)
{
    // Only the followed widget's resizes count, and the event passes on unconsumed.
    if (watched == m_followedSuperview && event->type() == QEvent::Resize)
        resizeToFit();
    return QWidget::eventFilter(watched, event);
}

void SearchResultView::phoneEntriesDidChange()
{
    // New hits change both positions and desiredHeight, so the size is recomputed as well as the
    // picture.
    m_layoutValid = false;
    resizeToFit();
    update();
}

void SearchResultView::selectionIndexesDidChange()
{
    update();
    const QList<int> selection = m_selection ? m_selection->selectionIndexes() : QList<int>();
    // The first selected hit is scrolled into view, or the top when nothing is selected.
    scrollRowToVisible(rectForIndex(selection.isEmpty() ? -1 : selection.first()));
    updateAccessibleDescription();
    // Only when the view's window is a ResultChildWindow is that window asked to reframe itself.
    if (auto* childWindow = qobject_cast<ResultChildWindow*>(window()))
        childWindow->adjustFrameAndOrdering();
}

void SearchResultView::updateAccessibleDescription()
{
    const QList<int> selection = m_selection ? m_selection->selectionIndexes() : QList<int>();
    // A selected index past the hits clears the description instead of reading a missing entry.
    if (selection.isEmpty() || selection.first() >= count()) {
        setAccessibleDescription(QString());
        return;
    }
    const PhoneBookEntry& entry = *m_entries->arrangedObjectAt(selection.first());
    setAccessibleDescription(
        QStringLiteral("%1 %2").arg(entry.displayString(), entry.unifiedPhoneNumber()));
    // The view never has the focus (the field keeps it): the selected row is announced.
    if (QAccessible::isActive()) {
        QAccessibleEvent selected(this, QAccessible::Selection);
        // The child index lets assistive technology reach the row interface of that hit.
        selected.setChild(selection.first());
        QAccessible::updateAccessibility(&selected);
    }
}

void SearchResultView::scrollRowToVisible(const QRectF& row)
{
    auto* scrollArea = parentWidget()
                           ? qobject_cast<QAbstractScrollArea*>(parentWidget()->parentWidget())
                           : nullptr;
    if (!scrollArea)
        return;
    QScrollBar* bar = scrollArea->verticalScrollBar();
    const int visible = scrollArea->viewport()->height();
    const int top = int(row.top());
    const int bottom = int(row.bottom());
    // The scroll is as small as possible: a row above the visible part aligns to the top, one
    // below to the bottom. Viewport 320 high at 0, row 340 to 360: value 40.
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + visible)
        bar->setValue(bottom - visible);
}

void SearchResultView::paintEvent(QPaintEvent* event)
{
    ensureLayout();
    QPainter painter(this);
    const QRect dirty = event->rect();
    const QRectF d = dirty;
    // White goes down first, so the area below the last row and everything outside the bands stays
    // white.
    painter.fillRect(dirty, Qt::white);

    const int n = count();
    const qreal width = rect().width();
    const Columns columns = columnsForWidth(width);
    const qreal x0 = columns.hitX;
    // The Active group's highlight is used whatever the window's state.
    const QColor selectedBackground = palette().color(QPalette::Active, QPalette::Highlight);
    // Text on the selection is black or white, whichever stands out more: the grey of the
    // labels nearly vanishes on a middle blue.
    const QColor onSelection = DesktopManners::contrast(Qt::black, selectedBackground) >=
                                       DesktopManners::contrast(Qt::white, selectedBackground)
                                   ? QColor(Qt::black)
                                   : QColor(Qt::white);

    // Persons with a selected hit, by sortPersonID, so every hit of such a person highlights its
    // photo and name column; indexes past the hits are skipped.
    QSet<QString> selectedPersons;
    const QList<int> selection = m_selection ? m_selection->selectionIndexes() : QList<int>();
    for (int row : selection)
        if (row < n)
            selectedPersons.insert(
                m_entries->arrangedObjectAt(row)->value(PhoneBookEntry::Key::sortPersonID));

    // Hits whose group band or row lies above the dirty rectangle are skipped; the walk starts
    // at the group of the first row that may meet it.
    auto first =
        std::lower_bound(m_rowTops.begin(), m_rowTops.end(), int(d.top()) - 2 * kRowHeight);
    int i = int(first - m_rowTops.begin());
    // A group's band reaches 40 below its first row, so rows starting up to 40 above the dirty top
    // may still show. Walking back to the group's first hit gets its band and names drawn. Dirty
    // top 70 with tops 0, 20, 40: the search for 30 gives index 2, B's first hit.
    while (i > 0 && m_groupTops[size_t(i - 1)] == m_groupTops[size_t(i)])
        --i;
    for (; i < n; ++i) {
        const int g = m_groupTops[size_t(i)];
        const int y = m_rowTops[size_t(i)];
        // Rows go down in order, so the first one below the dirty bottom ends the walk.
        if (y > d.bottom())
            break;
        // The row within its group: 0 draws the band, 1 lies inside it, 2 and on need their own
        // stripe.
        const int r = (y - g) / kRowHeight;
        const PhoneBookEntry& entry = *m_entries->arrangedObjectAt(i);
        const QColor& stripe = stripeColour(m_groupIndexes[size_t(i)]);
        const bool personSelected =
            !selectedPersons.isEmpty() &&
            selectedPersons.contains(entry.value(PhoneBookEntry::Key::sortPersonID));

        if (r == 0) {
            const QRectF band(0, g, width, 2 * kRowHeight);
            if (band.intersects(d)) {
                painter.fillRect(band, stripe);
                // A selected person highlights only the column left of x0; the hit area highlights
                // only for the selected hit itself.
                if (personSelected)
                    painter.fillRect(QRectF(0, g, x0, 2 * kRowHeight), selectedBackground);
                const QImage image = entry.personImage();
                if (!image.isNull())
                    painter.drawImage(QRectF(4, g + 4, 32, 32), image);
                QString first = entry.value(PhoneBookEntry::Key::firstName);
                // An entry without a first name shows its company name on the first line.
                if (first.isEmpty())
                    first = entry.value(PhoneBookEntry::Key::companyName);
                const QColor nameColour = personSelected ? onSelection : QColor();
                drawText(painter, QRectF(kPhotoColumn, g + 4, columns.name, kRowHeight), first,
                         nameAttributes(), nameColour);
                drawText(painter, QRectF(kPhotoColumn, g + 20, columns.name, kRowHeight),
                         entry.value(PhoneBookEntry::Key::lastName), nameAttributes(), nameColour);
            }
        } else if (r >= 2) {
            // Rows below the band get their own stripe and, for a selected person, the left column
            // highlight.
            painter.fillRect(QRectF(0, y, width, kRowHeight), stripe);
            if (personSelected)
                painter.fillRect(QRectF(0, y, x0, kRowHeight), selectedBackground);
        }
        const QRectF area(x0, y, width - x0, kRowHeight);
        if (r <= 1)
            painter.fillRect(area, stripe);
        if (area.intersects(d)) {
            // The hit area is highlighted by index, unlike the person highlight.
            const bool selected = selection.contains(i);
            if (selected)
                painter.fillRect(area, selectedBackground);
            const QColor textColour = selected ? onSelection : QColor();
            drawText(painter, QRectF(x0, y + 4, columns.label, kRowHeight),
                     entry.value(PhoneBookEntry::Key::phoneLabel), labelAttributes(), textColour);
            drawText(painter, QRectF(columns.numberX, y + 2, columns.numberWidth, kRowHeight),
                     shownNumber(entry), numberAttributes(), textColour);
        }
    }
    // Emitted after every paint, whatever was dirty.
    Q_EMIT didDraw();
}

void SearchResultView::mousePressEvent(QMouseEvent* event)
{
    // Only with a selection controller bound; a press above the first row gives -1 and clears the
    // selection.
    if (event->button() == Qt::LeftButton && m_selection) {
        const int index = indexForPosition(event->position());
        m_selection->setSelectionIndexes(index >= 0 ? QList<int>{index} : QList<int>());
    }
    QWidget::mousePressEvent(event);
}

void SearchResultView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Selects the hit under the pointer, as a press would, so the field acts on the hit that was
    // double-clicked.
    mousePressEvent(event);
    // The field that owns the window makes the hit its last token.
    if (auto* childWindow = qobject_cast<ResultChildWindow*>(window()))
        if (QWidget* field = childWindow->controlView())
            QMetaObject::invokeMethod(field, "selectAction", Qt::DirectConnection,
                                      Q_ARG(QObject*, this));
}
