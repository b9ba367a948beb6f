// A page not built yet: a user sees the page's title
// and that it is being prepared, never the values it was handed ("autoScan:
// false"), which stay readable to the code that wired it.
#include "core/i18n.h"
#include "screens/shell_screens.h"
#include "shell/nav.h"
#include "ui/standin_page.h"

#include "support/fixtures.h"

#include <QLabel>
#include <QtTest>

#include <memory>

namespace {

// The texts a user can read on the page.
QStringList shownTexts(QWidget* page) {
    QStringList out;
    for (QLabel* l : page->findChildren<QLabel*>())
        if (l->isVisibleTo(page) && !l->text().trimmed().isEmpty()) out << l->text();
    return out;
}

} // namespace

class TstStandinPages : public QObject, public support::CleanCase {
    Q_OBJECT


private slots:
    void init() {
        beginCase();
        shell_screens::install();
    }
    void cleanup() { endCase(); }

    void onlyTitleAndNote_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("fact");   // what it was handed, kept for the code
        QTest::addColumn<QString>("note");
        const QString uz = QString::fromUtf8("Bu bo'lim tayyorlanmoqda");
        const QString cyrl = QString::fromUtf8("Бу бўлим тайёрланмоқда");
        const QString ru = QString::fromUtf8("Этот раздел готовится");
        QTest::newRow("ru") << "ru" << "autoScan: false" << ru;
        QTest::newRow("uz") << "uz" << "autoScan: false" << uz;
        QTest::newRow("uz_cyrl") << "uz_cyrl" << "autoScan: false" << cyrl;
    }
    void onlyTitleAndNote() {
        QFETCH(QString, lang);
        QFETCH(QString, fact);
        QFETCH(QString, note);
        I18n::setLang(lang);
        std::unique_ptr<QWidget> w;
        QString title;
        // Every screen the shell opens is built now; the placeholder stays for a tab or dialog without one.
        title = i18n::t(QStringLiteral("navAi"));
        w.reset(standInPage(QStringLiteral("standIn-test"), title, {fact}));
        QVERIFY(w);
        w->resize(900, 600);
        w->show();
        QCoreApplication::processEvents();
        auto* body = w->findChild<StandInBody*>() ? w->findChild<StandInBody*>() : qobject_cast<StandInBody*>(w.get());
        QVERIFY(body);
        QVERIFY(body->findChild<QLabel*>("standInTitle") && body->findChild<QLabel*>("standInNote"));
        QCOMPARE(body->findChild<QLabel*>("standInTitle")->text(), title);
        QCOMPARE(body->findChild<QLabel*>("standInNote")->text(), note);
        // Nothing else is written on the page: the header repeats the title at most.
        QStringList shown = shownTexts(w.get());
        shown.removeAll(title);
        QCOMPARE(shown, QStringList{note});
        if (!fact.isEmpty()) QVERIFY(body->facts().contains(fact));
        I18n::setLang(QStringLiteral("uz"));
    }
};

QTEST_MAIN(TstStandinPages)
#include "tst_standin_pages.moc"
