// What the design system paints, read back from pixels and geometry: shadows
// that fade out inside their own widget, the primary sheen's resting frames,
// the check box's mark, the bottom bar's child width, the loading skeleton,
// glyph tiles of list rows, readable button labels and the floating label.

#include "core/storage.h"
#include "ui/anim/decor.h"
#include "ui/appearance.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/ds_icons.h"
#include "ui/fonts.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/inputs/fields.h"
#include "ui/theme.h"

#include "support/anim_fixture.h"
#include "support/fixtures.h"

#include "page_pixels.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyleOptionButton>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
const AppTokens& set(bool dark) { return dark ? AppTokens::darkSet() : AppTokens::lightSet(); }

using page_pixels::colourDistance;
using page_pixels::onPage;
} // namespace

class TstDsPainting : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { fonts::loadBundled(); }
    void init() { support::resetAll(); }
    void cleanup() { qApp->setStyleSheet({}); }

    // A shadow fades into the page on every side of its widget: the outermost
    // ring of pixels is the page colour, so no parent can cut it flat.
    void shadowsFadeInsideTheirRoom_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("dark");
        const char* names[] = {"primary button", "icon button", "filled icon button", "card", "primary full-width",
                               "appearance card", "segmented"};
        for (int k = 0; k < 7; ++k)
            for (bool dark : {false, true})
                QTest::newRow(qPrintable(QString("%1, %2").arg(names[k], dark ? "dark" : "light"))) << k << dark;
    }
    void shadowsFadeInsideTheirRoom() {
        QFETCH(int, kind);
        QFETCH(bool, dark);
        theme::setActiveDark(dark);
        std::unique_ptr<QWidget> w;
        switch (kind) {
        case 0: w = std::make_unique<DsButton>("Saqlash", [] {}); break;
        case 1: w = std::make_unique<DsIconButton>("add", [] {}); break;
        case 2: {
            auto b = std::make_unique<DsIconButton>("add", [] {});
            b->setFilled(true);
            w = std::move(b);
            break;
        }
        case 3: {
            auto c = std::make_unique<DsCard>(new QWidget);
            c->setShadow(true);
            w = std::move(c);
            break;
        }
        case 4: w = std::make_unique<PrimaryButton>("To'lash", [] {}); break;
        case 5: w = std::make_unique<AppearanceSetting>(); break;
        case 6: w = std::make_unique<Segmented<QString>>("a", Segmented<QString>::Items{{"a", "Bugun"}, {"b", "Hafta"}},
                                                          [](const QString&) {});
            break;
        }
        w->resize(w->sizeHint().expandedTo(QSize(0, 0)).width() < 120 && kind != 1 && kind != 2
                      ? QSize(240, w->sizeHint().height())
                      : w->sizeHint());
        w->show();
        const QColor bg = set(dark).bg;
        const QImage img = onPage(*w, bg);
        // A body may touch an edge where no shadow falls (above a button whose shadow drops down).
        QRect body;
        if (auto* t = qobject_cast<DsTappable*>(w.get())) body = t->bodyRect().toAlignedRect();
        auto check = [&](int x, int y) {
            if (body.contains(x, y)) return true;
            return colourDistance(img.pixel(x, y), bg.rgb()) <= 3;
        };
        for (int x = 0; x < img.width(); ++x)
            for (int y : {0, img.height() - 1})
                QVERIFY2(check(x, y), qPrintable(QString("(%1, %2)").arg(x).arg(y)));
        for (int y = 0; y < img.height(); ++y)
            for (int x : {0, img.width() - 1})
                QVERIFY2(check(x, y), qPrintable(QString("(%1, %2)").arg(x).arg(y)));
        // And the shadow is there: something darker or lighter than the page below the body.
        int marked = 0;
        for (int y = img.height() - 8; y < img.height() - 1; ++y)
            for (int x = img.width() / 4; x < img.width() * 3 / 4; ++x) marked += img.pixel(x, y) != bg.rgb();
        if (!dark || kind == 0 || kind == 2 || kind == 4) QVERIFY(marked > 0);
    }

    // The primary sheen crosses between 0.58 and 0.88 of its loop and rests the rest of the time.
    void primarySheenRests_data() {
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("visible");
        QTest::newRow("start") << 0.0 << false;
        QTest::newRow("waiting") << 0.4 << false;
        QTest::newRow("sets off") << 0.58 << false;
        QTest::newRow("crossing") << 0.73 << true;
        QTest::newRow("gone") << 0.9 << false;
    }
    void primarySheenRests() {
        QFETCH(double, t);
        QFETCH(bool, visible);
        support::AnimFx fx;
        for (int kind : {0, 1}) {
            std::unique_ptr<DsTappable> b;
            if (kind == 0) b = std::make_unique<DsButton>("Saqlash", [] {});
            else b = std::make_unique<PrimaryButton>("To'lash", [] {});
            b->resize(300, b->sizeHint().height());
            b->show();
            Sheen* s = kind == 0 ? static_cast<DsButton*>(b.get())->sheen() : static_cast<PrimaryButton*>(b.get())->sheen();
            QVERIFY(s);
            QVERIFY(!s->bare());
            QCOMPARE(s->geometry(), b->bodyRect().toAlignedRect());
            fx.advance(std::lround(t * 4200));
            const double x = s->band().x;
            const bool inside = x + 56 > 0 && x < s->width();
            QVERIFY2(inside == visible, qPrintable(QString::number(x)));
        }
    }

    void checkedBoxShowsAWhiteMark() {
        theme::setActiveDark(true);
        theme::applyTheme(theme::buildDarkTheme());
        for (bool checked : {false, true}) {
            QCheckBox box("Eslab qolish");
            box.setChecked(checked);
            box.resize(box.sizeHint());
            box.show();
            QStyleOptionButton opt;
            opt.initFrom(&box);
            const QRect ind = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, &box);
            QVERIFY(ind.width() >= 16);
            const QImage img = onPage(box, AppTokens::darkSet().bg);
            int white = 0, accent = 0;
            for (int y = ind.top(); y <= ind.bottom(); ++y)
                for (int x = ind.left(); x <= ind.right(); ++x) {
                    const QRgb p = img.pixel(x, y);
                    white += qRed(p) > 225 && qGreen(p) > 225 && qBlue(p) > 225;
                    accent += colourDistance(p, AppTokens::darkSet().accent.rgb()) < 30;
                }
            QCOMPARE(white > 8, checked);
            QCOMPARE(accent > 40, checked);
        }
    }

    // The bar's child is centred and as wide as the bar allows, up to 860.
    void bottomBarChildWidth_data() {
        QTest::addColumn<int>("barWidth");
        QTest::addColumn<int>("childWidth");
        QTest::newRow("phone") << 390 << 358;
        QTest::newRow("just the limit") << 892 << 860;
        QTest::newRow("desk") << 1440 << 860;
    }
    void bottomBarChildWidth() {
        QFETCH(int, barWidth);
        QFETCH(int, childWidth);
        auto* button = new DsButton("Saqlash", [] {});
        DsBottomCta bar(button);
        bar.resize(barWidth, bar.sizeHint().height());
        bar.show();
        QTRY_COMPARE(button->width(), childWidth);
        QCOMPARE(button->geometry().center().x(), QRect(QPoint(), bar.size()).center().x());
        const QImage img = onPage(bar, QColor(Qt::magenta));
        // The body of the button spans the child's width, not a label's width.
        const int y = button->geometry().top() + qRound(button->bodyRect().center().y());
        const QRgb fill = AppTokens::lightSet().accent.rgb();
        const QRectF body = button->bodyRect().translated(button->pos());
        QVERIFY(colourDistance(img.pixel(qRound(body.left()) + 20, y), fill) < 40);
        QVERIFY(colourDistance(img.pixel(qRound(body.right()) - 20, y), fill) < 40);
    }

    void loadingViewIsTheSkeletonList() {
        LoadingView v(4);
        v.resize(600, 500);
        v.show();
        QVERIFY(v.list());
        QCOMPARE(v.findChildren<DsSkeletonList*>().size(), 1);
        QCOMPARE(v.list()->count(), 4);
        const double want[] = {0.70, 0.55, 0.70, 0.55};
        for (int i = 0; i < 4; ++i) {
            DsSkeletonCard* c = v.list()->card(i);
            QCOMPARE(c->height(), 56);
            QCOMPARE(c->avatar()->size(), QSize(32, 32));
            QCOMPARE(c->firstFraction(), want[i]);
            // All rows under the list's one shimmer.
            QCOMPARE(c->firstLine()->provider(), v.list()->shimmer());
        }
    }

    void listRowGlyphGoesThroughTheGlyphTable_data() {
        QTest::addColumn<QString>("glyph");
        for (const char* g : {"cart", "gear", "chart", "boxes", "banknote", "kassa"}) QTest::newRow(g) << QString(g);
    }
    void listRowGlyphGoesThroughTheGlyphTable() {
        QFETCH(QString, glyph);
        DsListRow row({.title = "Sozlamalar", .glyph = glyph});
        auto* g = qobject_cast<Glyph*>(row.tileIcon());
        QVERIFY(g);
        QCOMPARE(g->icon(), glyph::glyphIcon(glyph));
        QVERIFY(g->icon() != glyph::defaultIcon() || glyph == "boxes");
    }

    // A layout does not squeeze a button until its label is an ellipsis.
    // A named icon is a ligature of the bundled icon font: a name the font lacks draws nothing,
    // which left the returns and intake spinners blank ("progress_activity").
    void iconNamesDrawInTheBundledFont_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("spinner") << QString::fromLatin1(ds::kSpinnerIcon);
        for (const char* n : {"qr_code_scanner", "arrow_downward", "history"}) QTest::newRow(n) << QString::fromLatin1(n);
    }
    void iconNamesDrawInTheBundledFont() {
        QFETCH(QString, name);
        DsIcon icon(name, 24);
        icon.setColor(Qt::black);
        QImage img(icon.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        icon.render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
        int inked = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) inked += qAlpha(img.pixel(x, y)) > 128;
        QVERIFY2(inked > 20, qPrintable(QString::number(inked)));
    }

    void buttonLabelStaysReadableInARow() {
        QWidget row;
        auto* lay = new QHBoxLayout(&row);
        auto* edit = new QLineEdit;
        edit->setMinimumWidth(0);
        auto* b = new DsButton("Yuborish", [] {}, DsButtonKind::secondary);
        lay->addWidget(edit, 1);
        lay->addWidget(b);
        row.resize(220, 80);
        row.show();
        QTRY_COMPARE(b->shownLabel(), QString("Yuborish"));
    }

    void amountFieldLabelFloats() {
        AmountField f({.label = QString("Summa")});
        f.show();
        QVERIFY(f.findChildren<FieldLabel*>().isEmpty());
        QCOMPARE(f.box()->floatingLabel(), QString("Summa"));
        QVERIFY(!f.box()->labelFloats());
        QVERIFY(f.edit()->placeholderText().isEmpty());  // the resting label stands where the hint would be
        QTest::keyClicks(f.edit(), "1250");
        QVERIFY(f.box()->labelFloats());
        QCOMPARE(f.text(), QString("1 250"));
        f.edit()->clear();
        QVERIFY(!f.box()->labelFloats());
    }

    // A 44-point circle showing the mode a tap chooses: the moon in light
    // mode, the sun in dark mode.
    void themeToggleIsARoundIconButton() {
        support::TempHome home;
        Store::initSync();
        const QString moon(QChar(0xE51C)), sun(QChar(0xE518));
        theme::appearance().setMode("light");
        ThemeToggleButton b;
        QCOMPARE(b.circle().size(), QSizeF(44, 44));
        QCOMPARE(b.icon(), moon);
        b.tap();
        QVERIFY(theme::appearance().isDark());
        QCOMPARE(b.icon(), sun);
        b.tap();
        QCOMPARE(b.icon(), moon);
    }
};

QTEST_MAIN(TstDsPainting)
#include "tst_ds_painting.moc"
