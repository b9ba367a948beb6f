// The shared list plumbing: the one-value-per-row model and the painted list
// view that draws nothing of its own.

#include "ui/row_list.h"

#include "support/fixtures.h"

#include <QPainter>
#include <QSignalSpy>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QtTest>

namespace {

struct Row {
    int id = 0;
    QString name;
    bool operator==(const Row&) const = default;
};

RowListModel<Row>* namesModel(QObject* parent) {
    return new RowListModel<Row>(
        [](const Row& r, int role) -> QVariant {
            if (role == Qt::DisplayRole) return r.name;
            if (role == Qt::UserRole) return r.id;
            return {};
        },
        parent);
}

// A subclass answers from roleData, as the screens' models do.
class Doubled : public RowListModel<int> {
protected:
    QVariant roleData(const int& v, int role) const override { return role == Qt::DisplayRole ? QVariant(2 * v) : QVariant(); }
};

// Paints a row's rectangle in one colour, or nothing.
class Filler : public QStyledItemDelegate {
public:
    Filler(QColor c, QObject* parent) : QStyledItemDelegate(parent), c_(c) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex&) const override {
        if (c_.isValid()) p->fillRect(opt.rect, c_);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, 20}; }

private:
    QColor c_;
};

} // namespace

class TstRowList : public QObject {
    Q_OBJECT

private slots:
    void init() { support::resetAll(); }

    // The roles of each row come from its value; anything outside the rows,
    // or an index of another model, answers nothing.
    void rolesComeFromTheRowValue_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("first name") << 0 << int(Qt::DisplayRole) << QVariant(QStringLiteral("Aziz"));
        QTest::newRow("last id") << 2 << int(Qt::UserRole) << QVariant(30);
        QTest::newRow("a role no row has") << 1 << int(Qt::ToolTipRole) << QVariant();
        QTest::newRow("past the end") << 3 << int(Qt::DisplayRole) << QVariant();
        QTest::newRow("before the start") << -1 << int(Qt::DisplayRole) << QVariant();
    }
    void rolesComeFromTheRowValue() {
        QFETCH(int, row);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        auto* m = namesModel(this);
        m->setRows({{10, "Aziz"}, {20, "Barno"}, {30, "Cho'lpon"}});
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(m->data(m->index(row), role), expected);
        QCOMPARE(m->data(QModelIndex(), role), QVariant());
    }

    void foreignIndexAndChildrenAnswerNothing() {
        auto* m = namesModel(this);
        m->setRows({{1, "Aziz"}});
        QStringListModel other({QStringLiteral("x")});
        QCOMPARE(m->data(other.index(0), Qt::DisplayRole), QVariant());
        QCOMPARE(m->rowCount(m->index(0)), 0);
        Doubled d;
        d.setRows({1, 2, 3});
        QCOMPARE(d.index(2).data(), QVariant(6));
        QCOMPARE(RowListModel<int>().index(0).data(), QVariant());
    }

    // A new list resets the views; the same list again does not, so that a
    // row being edited keeps its editor.
    void setRowsResetsOnlyOnChange() {
        auto* m = namesModel(this);
        QSignalSpy resets(m, &QAbstractItemModel::modelReset);
        m->setRows({{1, "Aziz"}, {2, "Barno"}});
        QCOMPARE(resets.count(), 1);
        QVERIFY(!m->setRowsIfChanged({{1, "Aziz"}, {2, "Barno"}}));
        QCOMPARE(resets.count(), 1);
        QVERIFY(m->setRowsIfChanged({{1, "Aziz"}, {2, "Barno Karimova"}}));
        QCOMPARE(resets.count(), 2);
        QCOMPARE(m->at(1)->name, QStringLiteral("Barno Karimova"));
        QCOMPARE(m->at(2), nullptr);
        QCOMPARE(m->at(-1), nullptr);
        QCOMPARE(m->indexWhere([](const Row& r) { return r.id == 2; }), 1);
        QCOMPARE(m->indexWhere([](const Row& r) { return r.id == 9; }), -1);
        m->setRows({});
        QCOMPARE(m->rowCount(), 0);
        QCOMPARE(resets.count(), 3);
    }

    // Only the delegate paints: where it paints nothing, what lies behind the
    // list shows (no frame, no base colour, no selection or focus marks after a click).
    void theViewPaintsNothingOfItsOwn_data() {
        QTest::addColumn<bool>("phone");
        QTest::newRow("default") << false;
        QTest::newRow("page-scrolled, no focus") << true;
    }
    void theViewPaintsNothingOfItsOwn() {
        QFETCH(bool, phone);
        QWidget back;
        back.setAutoFillBackground(true);
        QPalette pal = back.palette();
        pal.setColor(QPalette::Window, Qt::red);
        back.setPalette(pal);
        back.resize(120, 100);
        PaintedListView::Options o;
        if (phone) o = {.pixelScroll = false, .verticalBar = Qt::ScrollBarAlwaysOff, .focusable = false};
        auto* view = new PaintedListView(o, &back);
        view->setGeometry(0, 0, 120, 100);
        auto* m = namesModel(view);
        m->setRows({{1, "Aziz"}, {2, "Barno"}});
        view->setModel(m);
        view->setItemDelegate(new Filler(QColor(), view));
        back.show();
        QVERIFY(QTest::qWaitForWindowExposed(&back));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(m->index(0)).center());
        QVERIFY(view->selectionModel()->selectedIndexes().isEmpty());
        const QImage shot = back.grab().toImage();
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 3) QCOMPARE(shot.pixelColor(x, y), QColor(Qt::red));
        QCOMPARE(view->focusPolicy() == Qt::NoFocus, phone);
    }
};

QTEST_MAIN(TstRowList)
#include "tst_row_list.moc"
