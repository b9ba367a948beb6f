// Short texts of the shop's screens stay whole at the widths they are used at,
// in every language: labels take a smaller step or a second line, and columns
// of figures give up room before names do.

#include "core/i18n.h"
#include "core/json.h"
#include "core/models/sales.h"
#include "core/units.h"
#include "screens/customers/reminder_desk.h"
#include "screens/customers/reminder_modes.h"
#include "screens/inventory/inv_desk.h"
#include "screens/kassa/after_sale_sheet.h"
#include "screens/intake/box_field.h"
#include "screens/kassa/sale_wide.h"
#include "screens/kpi/kpi_cards.h"
#include "screens/kpi/kpi_report.h"
#include "screens/reports/report_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include "support/fixtures.h"
#include "support/wait.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPlainTextEdit>
#include <QtTest>

#include <memory>

namespace {

// Every text under root that is drawn with part of it left out.
QStringList cutTexts(QWidget* root) {
    QStringList out;
    for (auto* b : root->findChildren<DsButton*>())
        if (b->isVisible() && b->shownLabel() != b->label()) out << b->label() + " → " + b->shownLabel();
    for (auto* l : root->findChildren<DsElidedText*>())
        if (l->isVisible() && l->isCut()) out << l->text() + " → " + l->shownText();
    for (auto* m : root->findChildren<ModeButton*>())
        if (m->isVisible() && m->shownLabel() != m->label()) out << m->label() + " → " + m->shownLabel();
    return out;
}

SaleDetail splitSale() {
    Json d = {{"id", 5013},
              {"created_at", "2026-12-15T17:20:00+05:00"},
              {"total", 32'500},
              {"payment_type", "cash"},
              {"payments", Json::array({{{"method", "cash"}, {"amount", 12'000}}, {{"method", "card"}, {"amount", 20'000}}})},
              {"items", Json::array({{{"name", "Non"}, {"qty", 2}, {"price", 4500}, {"unit", "dona"}}})},
              {"customer", nullptr},
              {"seller", {{"name", "Dilnoza Yusupova"}}},
              {"shop", {{"name", "Baraka do'koni"}}}};
    return SaleDetail(JsonView(std::move(d)));
}

} // namespace

class TstWholeTexts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        fonts::loadBundled();
        support::await(I18n::load());
    }
    void init() { support::resetAll(); }
    void cleanup() { I18n::setLang(QStringLiteral("uz")); }

    void views_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        for (const char* lang : {"uz", "uz_cyrl", "ru"}) {
            // The after-sale sheet on a phone: three tiles in a row.
            QTest::addRow("after-sale tiles, %s, 390", lang) << "afterSale" << lang << 390;
            QTest::addRow("after-sale tiles, %s, 340", lang) << "afterSale" << lang << 340;
            // The reminder modes, four to a row on a phone.
            QTest::addRow("mode grid, %s, 390", lang) << "modes" << lang << 390;
            // A cart line of the desk's narrow cart column (a 960 px window).
            QTest::addRow("compact cart line, %s, 300", lang) << "compactLine" << lang << 300;
            QTest::addRow("compact cart line, %s, 420", lang) << "compactLine" << lang << 420;
            // The report's payment mix on a phone: three shares in a row, each with its percent.
            QTest::addRow("payment mix, %s, 358", lang) << "reportPay" << lang << 358;
            // The report's three small figures under its hero on a phone.
            QTest::addRow("report figures, %s, 358", lang) << "reportMinis" << lang << 358;
            // The KPI page's pair of totals on a phone, and the plan ring of its head.
            QTest::addRow("KPI totals, %s, 358", lang) << "kpiDuo" << lang << 358;
            QTest::addRow("KPI ring, %s, 600", lang) << "kpiRing" << lang << 600;
        }
    }
    void views() {
        QFETCH(QString, view);
        QFETCH(QString, lang);
        QFETCH(int, width);
        I18n::setLang(lang);
        QWidget host;
        theme::setTokens(&host, AppTokens::lightSet());
        auto* col = new QVBoxLayout(&host);
        CompactLine* line = nullptr;
        if (view == "afterSale") {
            col->setContentsMargins(0, 0, 0, 0);
            col->addWidget(new AfterSaleBody(splitSale(), nullptr, 32'000));
        } else if (view == "compactLine") {
            col->setContentsMargins(0, 0, 0, 0);
            const Product rice(Json{{"id", 104}, {"name", "Guruch lazer (Toshkent) 1 kg"}, {"sell_price", 18000},
                                    {"stock", 40}, {"unit", "kg"}});
            line = new CompactLine(QStringLiteral("p104"), CartLine(rice, 2.5), [](int) {}, [](double) {});
            col->addWidget(line);
        } else if (view == "kpiDuo") {
            col->setContentsMargins(0, 0, 0, 0);
            col->addWidget(new DuoPair({i18n::t(QStringLiteral("kpiTotalNet")), i18n::group(12'840'000)},
                                       {i18n::t(QStringLiteral("kpiTotalBonus")), i18n::group(642'000)}));
        } else if (view == "kpiRing") {
            col->setContentsMargins(0, 0, 0, 0);
            col->addWidget(new PcRingHead(kpi_screen::Row(JsonView(Json{{"kind", "employee"}, {"name", "Nodira Rahimova"},
                                                                         {"net", 6'000'000}, {"plan", {{"plan_amount", 10'000'000}}}})),
                                          true));
        } else if (view == "reportMinis") {
            col->setContentsMargins(0, 0, 0, 0);
            auto* row = new QHBoxLayout;
            row->setSpacing(theme::space::sm);
            for (const char* key : {"grossProfit", "netProfit", "expenses"})
                row->addWidget(new MiniStat(i18n::t(QString::fromLatin1(key)), i18n::fmtShort(579'000), std::nullopt, {}), 1);
            col->addLayout(row);
        } else if (view == "reportPay") {
            col->setContentsMargins(0, 0, 0, 0);
            col->addWidget(report_views::payCard(Report(JsonView(Json{{"cash", 5'200'000}, {"card", 3'100'000}, {"debt", 1'700'000}}))));
        } else {
            col->setContentsMargins(16, 0, 16, 0);
            col->addWidget(new ModeGrid(QStringLiteral("soft"), [](const QString&) {}));
        }
        host.resize(width, 900);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QStringList cut = cutTexts(&host);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
        // A narrow cart column puts the name above the steppers.
        if (line) QCOMPARE(line->stacked(), width < 330);
    }

    // The intake form's price fields stand two to a row on a phone (each about
    // 150 wide at 390): their labels with the price basis take a smaller step
    // rather than "Закупочная цена · 1 …", and both boxes stay level.
    void intakePriceLabels_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        for (const char* lang : {"uz", "uz_cyrl", "ru"})
            for (int width : {150, 140}) QTest::addRow("%s, %d", lang, width) << lang << width;
    }
    void intakePriceLabels() {
        QFETCH(QString, lang);
        QFETCH(int, width);
        I18n::setLang(lang);
        QWidget host;
        theme::setTokens(&host, AppTokens::lightSet());
        auto* row = new QHBoxLayout(&host);
        row->setContentsMargins(0, 0, 0, 0);
        const QString basis = QStringLiteral(" · ") + units::basisText(units::priceBases(QStringLiteral("dona")).front());
        auto* cost = new IntakeBoxField({.label = i18n::t(QStringLiteral("costPrice")) + basis});
        auto* paid = new IntakeBoxField({.label = i18n::t(QStringLiteral("totalPaid"))});
        row->addWidget(cost);
        row->addWidget(paid);
        host.resize(2 * width, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto* label = cost->findChild<QLabel*>(QStringLiteral("boxLabel"));
        QVERIFY(label);
        QCOMPARE(label->text(), cost->label());
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                 qPrintable(label->text()));
        QCOMPARE(cost->findChild<QLabel*>(QStringLiteral("boxLabel"))->height(),
                 paid->findChild<QLabel*>(QStringLiteral("boxLabel"))->height());
    }

    // The intake name field beside the photo slot in the desk side panel is about 150 wide: an example name longer
    // than a line is shown on the lines it wraps to (the field grows), not as one line cut at the field's edge.
    void intakeNameExample_data() {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("late");
        QTest::addColumn<bool>("wraps");
        for (bool late : {false, true}) {
            const char* when = late ? "set later" : "given at start";
            QTest::addRow("short, wide, %s", when) << "Non" << 300 << late << false;
            QTest::addRow("long, wide, %s", when) << "Paratsetamol 500 mg" << 400 << late << false;
            QTest::addRow("long, narrow, %s", when) << "Paratsetamol 500 mg" << 150 << late << true;
            QTest::addRow("Russian, narrow, %s", when) << "Coca-Cola 1,5 л" << 120 << late << true;
        }
    }
    void intakeNameExample() {
        QFETCH(QString, hint);
        QFETCH(int, width);
        QFETCH(bool, late);
        QFETCH(bool, wraps);
        QWidget host;
        theme::setTokens(&host, AppTokens::lightSet());
        auto* row = new QHBoxLayout(&host);
        row->setContentsMargins(0, 0, 0, 0);
        // The form gives the example when it builds the field, and sets another when the shop type changes.
        auto* name = new IntakeBoxField({.label = QStringLiteral("Nomi"), .hint = late ? QString() : hint, .multiline = true, .bold = true});
        row->addWidget(name);
        host.resize(width, 300);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QPlainTextEdit* area = name->area();
        QVERIFY(area);
        const int oneLine = QFontMetrics(area->font()).lineSpacing() + 4;
        if (late) name->setHint(hint);
        QVERIFY(support::spinUntil([&] { return area->viewport()->width() > 0; }));
        // The field grows only for an example that wraps, and then holds its two lines.
        QCOMPARE(area->height() > oneLine, wraps);
        if (wraps) QVERIFY(area->viewport()->height() >= 2 * QFontMetrics(area->font()).lineSpacing());
        // Typed text governs once there is some: a short name is one line again.
        area->setPlainText(QStringLiteral("Non"));
        QCOMPARE(area->height(), oneLine);
    }

    // The intake code field holds its scan and new-code buttons at its end: an example code (or a typed one)
    // is shown whole beside them at the desk side panel's and the phones' widths, in a smaller step if need be.
    void intakeCodeExample_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("typed");
        for (bool typed : {false, true}) {
            const char* how = typed ? "typed" : "example";
            QTest::addRow("EAN-13 %s, desk side panel", how) << "4780000123454" << 250 << typed;
            QTest::addRow("EAN-13 %s, small phone", how) << "4780000123454" << 320 << typed;
            QTest::addRow("EAN-13 %s, phone", how) << "4780000123454" << 390 << typed;
            QTest::addRow("EAN-8 %s, desk side panel", how) << "47801234" << 250 << typed;
        }
    }
    void intakeCodeExample() {
        QFETCH(QString, code);
        QFETCH(int, width);
        QFETCH(bool, typed);
        QWidget host;
        theme::setTokens(&host, AppTokens::lightSet());
        auto* row = new QHBoxLayout(&host);
        row->setContentsMargins(0, 0, 0, 0);
        auto* tools = new QWidget;
        auto* toolRow = new QHBoxLayout(tools);
        toolRow->setContentsMargins(0, 0, 0, 0);
        toolRow->addWidget(new DsIconButton(QStringLiteral("qr_code_scanner"), [] {}));
        toolRow->addWidget(new DsIconButton(QStringLiteral("add_box"), [] {}));
        auto* field = new IntakeBoxField({.hint = code, .trailing = tools, .mono = true, .keyboard = Qt::ImhDigitsOnly});
        row->addWidget(field);
        host.resize(width, 120);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QLineEdit* edit = field->edit();
        QVERIFY(support::spinUntil([&] { return edit->width() > 0 && field->width() == width; }));
        if (typed) field->setText(code);
        const QString shown = typed ? edit->text() : edit->placeholderText();
        QCOMPARE(shown, code);
        auto needed = [&] { return QFontMetricsF(edit->font()).horizontalAdvance(shown); };
        auto room = [&] { return edit->contentsRect().width() - 4.0; };
        QVERIFY2(support::spinUntil([&] { return needed() <= room(); }),
                 qPrintable(QStringLiteral("%1 px in %2 px").arg(needed()).arg(room())));
        // The buttons stay whole and reachable, clear of the code.
        QVERIFY(tools->isVisible());
        const QRect toolsAt(tools->mapTo(&host, QPoint(0, 0)), tools->size());
        const QRect editAt(edit->mapTo(&host, QPoint(0, 0)), edit->size());
        QVERIFY(host.rect().contains(toolsAt));
        QVERIFY(!toolsAt.intersects(editAt));
        // Still a size to read a code at.
        QVERIFY(edit->font().pixelSize() >= 12 || edit->font().pointSizeF() >= 9);
    }

    // The desk stock table beside a quick-edit panel: the figures narrow before the names do.
    void stockColumns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("costHidden");
        QTest::addColumn<int>("product");  // the least room the product column keeps
        QTest::newRow("wide, all columns at full") << 1100 << false << 500;
        QTest::newRow("beside the panel at 1366") << 700 << false << 220;
        QTest::newRow("beside the panel, no cost") << 600 << true << 220;
        QTest::newRow("narrower still: the compact figures") << 600 << false << 160;
    }
    void stockColumns() {
        QFETCH(int, width);
        QFETCH(bool, costHidden);
        QFETCH(int, product);
        const InvColumns c = InvColumns::of(QRectF(0, 0, width, 56), costHidden);
        QVERIFY2(qRound(c.product.width()) >= product, qPrintable(QString::number(c.product.width())));
        // Columns stay in order and apart, and inside the row.
        QVERIFY(c.product.right() <= c.stock.left());
        QVERIFY(c.stock.right() < (costHidden ? c.sell.left() : c.cost.left()));
        QVERIFY(c.sell.right() < c.status.left());
        QVERIFY(c.status.right() <= width);
        QVERIFY(c.status.width() >= 100);
    }

    // The reminders table beside the chosen customer's panel: the same rule.
    void reminderColumns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("client");
        QTest::newRow("wide, all columns at full") << 1100 << 500;
        QTest::newRow("beside the panel") << 700 << 220;
        QTest::newRow("narrower still: the compact figures") << 600 << 160;
    }
    void reminderColumns() {
        QFETCH(int, width);
        QFETCH(int, client);
        const RemDeskDelegate::Columns c = RemDeskDelegate::columns(QRectF(0, 0, width, 56));
        QVERIFY2(qRound(c.clientW) >= client, qPrintable(QString::number(c.clientW)));
        QVERIFY(c.client + c.clientW < c.debt);
        QVERIFY(c.debt + c.debtW < c.due);
        QVERIFY(c.due + c.dueW < c.status);
        QVERIFY(c.status + c.statusW <= width);
        QVERIFY(c.statusW >= 150);
    }
};

QTEST_MAIN(TstWholeTexts)
#include "tst_whole_texts.moc"
