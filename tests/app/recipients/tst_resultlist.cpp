// The result list under the recipient field: layout, hit test, window frame, columns, drawing.
#include "RecipientFixtures.h"

#include "app/addressbook/NumberDisplay.h"
#include "app/models/PhoneEntriesController.h"
#include "app/models/RecipientToken.h"
#include "app/views/ResultChildWindow.h"
#include "app/views/SearchResultView.h"
#include "app/views/TokenSearchField.h"

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>

using RecipientFixtures::entries;

namespace {

// Persons A (3 numbers), B (1), C (2): the list of the examples.
QList<PhoneBookEntryPtr> abcEntries()
{
    // Six phone entries in all, one per number. The row counts and offsets in the tests below come
    // from this list.
    return entries({{QStringLiteral("a:Ada:Ahrens:"), 3},
                    {QStringLiteral("b:Ben:Brandt:"), 1},
                    {QStringLiteral("c:Cem:Cakir:"), 2}});
}

void showAll(PhoneEntriesController& controller, const QList<PhoneBookEntryPtr>& content)
{
    // Sorting by first name and person keeps each person's numbers together and the persons in A,
    // B, C order. The expected row tops depend on this.
    controller.setSortKey(PhoneBookEntry::Key::firstNameSortPersonID);
    controller.setContent(content);
    // The constant-true filter is set last because it is what turns the content into hits.
    controller.setFilterPredicate(Predicate::predicateWithValue(true));
}

QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// The A, B, C list in a view 400 wide, bound to the controller for hits and selection.
void showBound(SearchResultView& view, PhoneEntriesController& controller)
{
    showAll(controller, abcEntries());
    view.resize(400, 200);
    view.bind(QStringLiteral("phoneEntries"), &controller);
    view.bind(QStringLiteral("selectionIndexes"), &controller);
}

// This is the sRGB relative luminance: each channel is linearised, then the channels are weighted.
// White gives 1 and black gives 0.
qreal luminance(const QColor& colour)
{
    const auto channel = [](qreal c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The ratio runs from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05).
qreal contrast(const QColor& a, const QColor& b)
{
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast any pixel of `area` has with `background`: that of the text's core.
qreal textContrast(const QImage& image, const QRect& area, const QColor& background)
{
    // Starting at 1, the least possible ratio, means an area holding only background pixels
    // reports 1. The loops are inclusive because QRect's right() and bottom() are the last pixel
    // inside.
    qreal best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), background));
    return best;
}

} // namespace

// QtTest runs each private slot as a test. A slot with the _data suffix supplies the rows its
// namesake fetches.
class TestResultList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layoutOfGroups();
    void hitTest_data();
    void hitTest();
    void windowHeight_data();
    void windowHeight();
    void windowFrame();
    void columns_data();
    void columns();
    void windowFollowsHits();
    void stripesAndSelection();
    void selectionScrollsIntoView();
    void clickSelectsAndDoubleClickChooses();
    void filterOfAnyForm_data();
    void filterOfAnyForm();
    void rowsReadAloud();
    void selectedTextStandsOut_data();
    void selectedTextStandsOut();
};

// Each person gets a band of at least two rows of 20, so B with its single number still takes
// 60..100. The six rows then sit at A 0, 20, 40, B 60, C 100, 120, and the list is 140 tall.
void TestResultList::layoutOfGroups()
{
    PhoneEntriesController controller;
    showAll(controller, abcEntries());
    SearchResultView view;
    view.resize(400, 200);
    view.bind(QStringLiteral("phoneEntries"), &controller);
    view.bind(QStringLiteral("selectionIndexes"), &controller);

    QCOMPARE(controller.count(), 6);
    const QList<int> expectedTops = {0, 20, 40, 60, 100, 120};
    for (int i = 0; i < expectedTops.size(); ++i) {
        QCOMPARE(view.rectForIndex(i), QRectF(0, expectedTops.at(i), 400, 20));
    }
    QCOMPARE(view.desiredHeight(), 140.0f);
    // Outside the list: the top row.
    QCOMPARE(view.rectForIndex(6), QRectF(0, 0, 400, 20));
    QCOMPARE(view.rectForIndex(-1), QRectF(0, 0, 400, 20));

    // With no hits the desired height drops to 0, and a point over the former first row hits
    // nothing.
    controller.setFilterPredicate(Predicate::predicateWithValue(false));
    QCOMPARE(view.desiredHeight(), 0.0f);
    QCOMPARE(view.indexForPosition(QPointF(10, 10)), -1);
}

// Each row maps a point in view coordinates to the hit it selects. The expected indexes follow the
// row tops from layoutOfGroups: 0, 20, 40, 60, 100, 120.
void TestResultList::hitTest_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("index");
    QTest::newRow("first row") << QPointF(10, 10) << 0;
    // Rows are half-open in y. y = 20 is the first pixel of row 1, not the last of row 0.
    QTest::newRow("top edge belongs to the row") << QPointF(10, 20) << 1;
    // y = 85 lies in the empty lower half of B's band (60..100), which still belongs to B's only
    // hit, index 3.
    QTest::newRow("empty second row of a one-hit group") << QPointF(10, 85) << 3;
    // Points below the 140-tall list clamp to the last row. Points above the first row give -1.
    QTest::newRow("under the last row") << QPointF(10, 150) << 5;
    // Only y decides the row, so x = 900, past the 400 width, still hits row 2 (40..60).
    QTest::newRow("far right of a row") << QPointF(900, 45) << 2;
    QTest::newRow("above the first row") << QPointF(10, -1) << -1;
}

void TestResultList::hitTest()
{
    QFETCH(QPointF, point);
    QFETCH(int, index);
    PhoneEntriesController controller;
    showAll(controller, abcEntries());
    SearchResultView view;
    view.resize(400, 200);
    view.bind(QStringLiteral("phoneEntries"), &controller);
    QCOMPARE(view.indexForPosition(point), index);
}

// Maps the view's desired height to the window height. Heights up to 200 are used as they are.
// Anything longer jumps to a fixed 320 with scrolling, so 220 gives 320, not 220.
void TestResultList::windowHeight_data()
{
    QTest::addColumn<float>("desired");
    QTest::addColumn<int>("height");
    QTest::newRow("empty: closed") << 0.0f << 0;
    QTest::newRow("fits") << 140.0f << 140;
    QTest::newRow("fits exactly") << 200.0f << 200;
    QTest::newRow("longer: scrolling") << 220.0f << 320;
    QTest::newRow("much longer") << 400.0f << 320;
}

void TestResultList::windowHeight()
{
    QFETCH(float, desired);
    QFETCH(int, height);
    QCOMPARE(ResultChildWindow::heightForDesiredHeight(desired), height);
}

void TestResultList::windowFrame()
{
    // A field of width 200 whose bottom-left corner lies at (300, 500), y downward: the window
    // hangs from that edge, 62 past the field on either side.
    const QRect field(300, 500 - 22, 200, 22);
    QCOMPARE(ResultChildWindow::frameForViewRect(field, 140), QRect(238, 500, 324, 140));

    QWidget window;
    window.resize(600, 300);
    auto* view = new QWidget(&window);
    view->setGeometry(100, 40, 200, 22);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // frameForView works in global coordinates, so the expected frame is built from the view's
    // bottom-left corner mapped to the screen.
    const QPoint bottomLeft = view->mapToGlobal(QPoint(0, 22));
    QCOMPARE(ResultChildWindow::frameForView(view, 140),
             QRect(bottomLeft.x() - 62, bottomLeft.y(), 324, 140));
}

// The expected widths follow from hitX = 44 + name, numberX = hitX + label + 5 and numberWidth =
// width - numberX. At 400 that gives 130 + 85 + 5 = 220 and 400 - 220 = 180.
void TestResultList::columns_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("name");
    QTest::addColumn<qreal>("label");
    QTest::addColumn<qreal>("numberX");
    QTest::addColumn<qreal>("numberWidth");
    QTest::newRow("400") << 400.0 << 86.0 << 85.0 << 220.0 << 180.0;
    // Down to 300 the number keeps 100. The label gives up the difference first: 85 - 65 = 20,
    // then 44 + 86 + 65 + 5 = 200.
    QTest::newRow("300: the label shrinks") << 300.0 << 86.0 << 65.0 << 200.0 << 100.0;
    // With the label at its least, 26, the name shrinks next: 86 - 75 = 11 keeps numberX at 150
    // and the number at 100.
    QTest::newRow("250: label at 26, then the name") << 250.0 << 75.0 << 26.0 << 150.0 << 100.0;
    // The name stops at 86 - 40 = 46. From then on only the number column narrows: 200 - 121 = 79.
    QTest::newRow("200") << 200.0 << 46.0 << 26.0 << 121.0 << 79.0;
    QTest::newRow("100: the name by at most 40") << 100.0 << 46.0 << 26.0 << 121.0 << -21.0;
}

void TestResultList::columns()
{
    QFETCH(qreal, width);
    QFETCH(qreal, name);
    QFETCH(qreal, label);
    QFETCH(qreal, numberX);
    QFETCH(qreal, numberWidth);
    const SearchResultView::Columns columns = SearchResultView::columnsForWidth(width);
    QCOMPARE(columns.name, name);
    QCOMPARE(columns.label, label);
    QCOMPARE(columns.hitX, 44 + name);
    QCOMPARE(columns.numberX, numberX);
    QCOMPARE(columns.numberWidth, numberWidth);
}

// A TokenSearchField owns a ResultChildWindow that opens, resizes, moves and closes with the
// controller's hits.
void TestResultList::windowFollowsHits()
{
    QWidget window;
    window.resize(600, 300);
    auto* field = new TokenSearchField(&window);
    field->setGeometry(150, 10, 200, 24);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    PhoneEntriesController controller;
    const QList<PhoneBookEntryPtr> content = abcEntries();
    controller.setContent(content);
    field->setResultsController(&controller);
    ResultChildWindow* list = field->childWindow();
    // Setting content alone shows nothing. The window first opens once a filter predicate yields
    // hits.
    QVERIFY(!list->isVisible());

    controller.setFilterPredicate(Predicate::predicateWithValue(true));
    QVERIFY(list->isVisible());
    // All six rows are shown with a desired height of 140, within the 200 limit, so the frame
    // takes that height directly.
    QCOMPARE(list->geometry(), ResultChildWindow::frameForView(field, 140));
    QCOMPARE(list->parentWindow(), &window);
    // The list is a child of the field's window but must not take activation from it, so typing
    // stays in the field.
    QVERIFY(!list->isActiveWindow());

    // Six hits become two while the selection stays on C1, now the first hit.
    controller.setSelectionIndex(4);
    controller.setFilterPredicate(
        Predicate::beginsWith(QStringLiteral("uniqueID"), QStringLiteral("c")));
    QCOMPARE(controller.count(), 2);
    QCOMPARE(controller.selectionIndexes(), QList<int>{0});
    QCOMPARE(list->height(), 40);
    controller.setFilterPredicate(
        Predicate::beginsWith(QStringLiteral("uniqueID"), QStringLiteral("b")));
    // 40 because a single hit still occupies a two-row band, as in layoutOfGroups.
    QCOMPARE(list->height(), 40); // one hit still takes a band of two rows

    // The list follows its window.
    window.move(window.pos() + QPoint(30, 20));
    // QTRY_COMPARE retries because the move reaches the list through window events, not
    // synchronously. The height is 40 here because only B is shown.
    QTRY_COMPARE(list->geometry(), ResultChildWindow::frameForView(field, 40));

    controller.setFilterPredicate(Predicate::predicateWithValue(false));
    QVERIFY(!list->isVisible());
    // When closed, the list is also detached from the parent window, not just hidden.
    QCOMPARE(list->parentWindow(), nullptr);
}

void TestResultList::stripesAndSelection()
{
    PhoneEntriesController controller;
    // Five persons give bands at 0 (A, three rows), 60, 100, 140 and 180 (two rows each). That is
    // why the view is 220 tall.
    showAll(controller, entries({{QStringLiteral("a:Ada:Ahrens:"), 3},
                                 {QStringLiteral("b:Ben:Brandt:"), 1},
                                 {QStringLiteral("c:Cem:Cakir:"), 2},
                                 {QStringLiteral("d:Dora:Dahl:"), 1},
                                 {QStringLiteral("e:Emil:Ernst:"), 1}}));
    SearchResultView view;
    view.resize(400, 220);
    view.bind(QStringLiteral("phoneEntries"), &controller);
    view.bind(QStringLiteral("selectionIndexes"), &controller);
    const int right = 398; // right of every text

    QImage image = view.grab().toImage();
    const QColor white(Qt::white);
    // The stripe grey. Colours are compared through name() as #rrggbb, so sub-8-bit differences
    // from the float components do not matter.
    const QColor grey = QColor::fromRgbF(0.95f, 0.95f, 0.95f);
    const QList<int> groupTops = {0, 60, 100, 140, 180};
    for (int group = 0; group < groupTops.size(); ++group) {
        // Stripes alternate per person, not per row, starting with white for A.
        const QColor expected = group % 2 == 0 ? white : grey;
        QCOMPARE(pixel(image, right, groupTops.at(group) + 10).name(), expected.name());
        // y = top + 38 lies in each band's second row, which for B, D and E is the empty filler
        // row. It must carry the stripe too.
        QCOMPARE(pixel(image, 40, groupTops.at(group) + 38).name(), expected.name());
    }

    // A2 selected: the photo-and-name area of all of A, and A2's own area only.
    controller.setSelectionIndex(1);
    image = view.grab().toImage();
    const QString highlight = view.palette().color(QPalette::Active, QPalette::Highlight).name();
    QCOMPARE(pixel(image, 2, 2).name(), highlight);         // A's band
    QCOMPARE(pixel(image, 2, 50).name(), highlight);        // A3's row, left part
    QCOMPARE(pixel(image, right, 30).name(), highlight);    // A2's area
    QCOMPARE(pixel(image, right, 10).name(), white.name()); // A1's area
    QCOMPARE(pixel(image, right, 50).name(), white.name()); // A3's area
    QCOMPARE(pixel(image, 2, 70).name(), grey.name());      // B is not selected
}

void TestResultList::selectionScrollsIntoView()
{
    QWidget window;
    window.resize(600, 400);
    auto* field = new TokenSearchField(&window);
    field->setGeometry(150, 10, 200, 24);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QList<QPair<QString, int>> persons;
    for (int i = 0; i < 30; ++i)
        persons.append({QStringLiteral("p%1:First%1:Last%1:").arg(i, 2, 10, QLatin1Char('0')), 1});
    PhoneEntriesController controller;
    // The controller is attached before content and filter are set, so the field sees the change
    // that fills the list.
    field->setResultsController(&controller);
    showAll(controller, entries(persons));
    ResultChildWindow* list = field->childWindow();
    // Thirty one-number persons need 30 bands of 40. That makes the view 1200 tall, so the window
    // takes the capped 320.
    QCOMPARE(list->height(), 320);
    QScrollArea* scroll = list->scrollView();
    SearchResultView* view = list->searchResultView();
    QCOMPARE(view->height(), 1200);

    controller.setSelectionIndex(25);
    const QRectF row = view->rectForIndex(25);
    const int top = scroll->verticalScrollBar()->value();
    // The whole row, not just part of it, must lie between the scroll offset and the offset plus
    // the viewport height.
    QVERIFY2(row.top() >= top && row.bottom() <= top + scroll->viewport()->height(),
             qPrintable(QStringLiteral("row %1..%2, visible %3..%4")
                            .arg(row.top())
                            .arg(row.bottom())
                            .arg(top)
                            .arg(top + scroll->viewport()->height())));
    controller.setSelectionIndex(0);
    // Selecting the first row scrolls back to the very top.
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
}

void TestResultList::clickSelectsAndDoubleClickChooses()
{
    QWidget window;
    window.resize(600, 300);
    auto* field = new TokenSearchField(&window);
    field->setGeometry(150, 10, 200, 24);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PhoneEntriesController controller;
    field->setResultsController(&controller);
    // One existing token shows that a click leaves the field's tokens alone and a double click
    // appends after it.
    field->setObjectValue({QStringLiteral("030 555")});
    showAll(controller, abcEntries());
    SearchResultView* view = field->childWindow()->searchResultView();

    // y = 85 falls in B's empty second row and still selects B1, index 3.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(100, 85));
    QCOMPARE(controller.selectionIndexes(), QList<int>{3});
    QCOMPARE(field->objectValue().size(), 1);

    // A double click on C1 makes C1 the last token and closes the list.
    const PhoneBookEntryPtr c1 = controller.arrangedObjectAt(4);
    // y = 105 lies in C's first row, 100..120, which is index 4.
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(100, 105));
    const QVariantList expected = {QStringLiteral("030 555"), RecipientToken::tokenForEntry(*c1)};
    QCOMPARE(field->objectValue(), expected);
    QCOMPARE(controller.count(), 0);
    QVERIFY(!field->childWindow()->isVisible());
}

// The view exposes itself as an accessible list with one item per hit, in hit order.
void TestResultList::rowsReadAloud()
{
    PhoneEntriesController controller;
    SearchResultView view;
    showBound(view, controller);

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->childCount(), 6);
    for (int row = 0; row < 6; ++row) {
        QAccessibleInterface* item = list->child(row);
        QVERIFY(item);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(list->indexOfChild(item), row);
        QCOMPARE(item->parent(), list);
        const PhoneBookEntry& entry = *controller.arrangedObjectAt(row);
        const QString name = item->text(QAccessible::Name);
        // The number as written ("030 1001"), not its unified search form ("0301001").
        const QString number =
            NumberDisplay::formatted(entry.value(PhoneBookEntry::Key::phoneNumber));
        // The number must contain a space, so that a name carrying the unified form would fail the
        // check below.
        QVERIFY(number.contains(QLatin1Char(' ')));
        for (const QString& part :
             {entry.displayStringName(), entry.value(PhoneBookEntry::Key::phoneLabel), number}) {
            QVERIFY(!part.isEmpty());
            QVERIFY2(name.contains(part), qPrintable(name + QStringLiteral(" lacks ") + part));
        }
        QVERIFY(!item->state().selected);
    }
    // Ada's second number: its row is the one selected, and the one under its place.
    controller.setSelectionIndex(1);
    QVERIFY(list->child(1)->state().selected);
    QVERIFY(!list->child(0)->state().selected);
    // childAt takes screen coordinates, so the centre of row 1 is mapped from view to global
    // coordinates.
    const QPoint second = view.mapToGlobal(view.rectForIndex(1).center().toPoint());
    QCOMPARE(list->childAt(second.x(), second.y()), list->child(1));

    // Fewer hits, fewer rows; a row that went is no longer valid.
    QAccessibleInterface* last = list->child(5);
    controller.setFilterPredicate(Predicate::predicateWithValue(false));
    QCOMPARE(list->childCount(), 0);
    QVERIFY(!last->isValid());
}

void TestResultList::selectedTextStandsOut_data()
{
    // Three highlight colours, dark, middle and light, so the text colour must adapt to the
    // highlight rather than be fixed.
    QTest::addColumn<QColor>("highlight");
    QTest::newRow("a middle blue") << QColor(0x30, 0x8c, 0xc6);
    QTest::newRow("a dark blue") << QColor(0x1d, 0x3c, 0x78);
    QTest::newRow("a light blue") << QColor(0xcc, 0xe8, 0xff);
}

void TestResultList::selectedTextStandsOut()
{
    QFETCH(QColor, highlight);
    PhoneEntriesController controller;
    SearchResultView view;
    QPalette palette = view.palette();
    palette.setColor(QPalette::Active, QPalette::Highlight, highlight);
    view.setPalette(palette);
    showBound(view, controller);
    controller.setSelectionIndex(1);
    const QImage image = view.grab().toImage();

    // Ada's second row: its label, its number, and her name beside it.
    const SearchResultView::Columns columns = SearchResultView::columnsForWidth(400);
    const QRect row = view.rectForIndex(1).toAlignedRect();
    const QRect label(int(columns.hitX), row.top(), int(columns.label), row.height());
    // The number area spans x 220..397 with the 400-wide columns. The label area starts at hitX,
    // 130, and is 85 wide.
    const QRect number(int(columns.numberX), row.top(), int(columns.numberWidth) - 2, row.height());
    // The name is drawn beside the first two rows of A's band, so its area starts at the top of
    // the view.
    const QRect name(SearchResultView::kPhotoColumn, 0, int(columns.name),
                     2 * SearchResultView::kRowHeight);
    // A corner pixel of the label area must be the chosen highlight. This proves the row is
    // painted selected before the text is measured.
    QCOMPARE(pixel(image, label.left() + 1, label.top() + 1), highlight);
    for (const auto& [what, area] :
         {std::pair{"label", label}, std::pair{"number", number}, std::pair{"name", name}}) {
        const qreal measured = textContrast(image, area, highlight);
        // 4.5:1 is the usual accessibility threshold for normal-size text. Only the strongest
        // pixel counts, so antialiased edges do not lower the result.
        QVERIFY2(measured >= 4.5,
                 qPrintable(QStringLiteral("%1: %2:1").arg(QLatin1String(what)).arg(measured)));
    }
}

// Runs every test slot of this class with the given command-line arguments. QTest::qExec returns
// zero when all of them pass.
int runResultListTests(int argc, char** argv)
{
    TestResultList test;
    return QTest::qExec(&test, argc, argv);
}

// Predicates of several shapes: plain comparisons, nested and mixed ors, a constant inside an or,
// equality, an and, and a key absent from the entries.
void TestResultList::filterOfAnyForm_data()
{
    QTest::addColumn<Predicate>("predicate");
    const auto text = [](const char* key, const char* value) {
        return Predicate::beginsWith(QString::fromLatin1(key), QString::fromLatin1(value));
    };
    QTest::newRow("comparisons") << Predicate::orPredicateWithSubpredicates(
        {text("firstName", "a"),
         Predicate::contains(QStringLiteral("lastName"), QStringLiteral("KIR"))});
    QTest::newRow("nested or") << Predicate::orPredicateWithSubpredicates(
        {Predicate::orPredicateWithSubpredicates({text("lastName", "br")}),
         Predicate::predicateWithValue(false), text("firstName", "")});
    QTest::newRow("true inside an or") << Predicate::orPredicateWithSubpredicates(
        {text("firstName", "zz"), Predicate::predicateWithValue(true)});
    QTest::newRow("equality") << Predicate::equal(QStringLiteral("firstName"),
                                                  QStringLiteral("Ben"));
    QTest::newRow("equality inside an or") << Predicate::orPredicateWithSubpredicates(
        {text("firstName", "c"),
         Predicate::equal(QStringLiteral("firstName"), QStringLiteral("Ben"))});
    QTest::newRow("and") << Predicate::andPredicateWithSubpredicates(
        {text("firstName", "a"), text("uniqueID", "a")});
    QTest::newRow("key entries do not have") << text("nickname", "a");
}

// Whatever form the filter predicate has, the controller's hits are the entries it holds for,
// also between filters it narrows from the last hits.
void TestResultList::filterOfAnyForm()
{
    QFETCH(Predicate, predicate);
    PhoneEntriesController controller;
    showAll(controller, abcEntries());
    // Captured under the constant-true filter, so all six entries in sorted order form the
    // reference list for every predicate.
    const QList<PhoneBookEntryPtr> all = controller.arrangedObjects();
    const auto expected = [&all](const Predicate& p) {
        QList<PhoneBookEntryPtr> hits;
        for (const PhoneBookEntryPtr& entry : all)
            if (p.evaluateWithObject(*entry))
                hits.append(entry);
        return hits;
    };
    const Predicate before =
        Predicate::beginsWith(QStringLiteral("firstName"), QStringLiteral("a"));
    const Predicate after =
        Predicate::beginsWith(QStringLiteral("firstName"), QStringLiteral("ad"));
    // Going from "a" to "ad" is a narrowing step. The row's predicate then follows, and must again
    // be tested against all six entries, not only the narrowed hits.
    for (const Predicate& filter : {before, predicate, after, predicate}) {
        controller.setFilterPredicate(filter);
        // The controller must also hand back the very predicate it was given.
        QCOMPARE(controller.filterPredicate(), filter);
        QCOMPARE(controller.arrangedObjects(), expected(filter));
    }
}

#include "tst_resultlist.moc"
