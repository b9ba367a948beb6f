// Page frames, the loading states and the loader, and the common views.

#include "core/api_error.h"
#include "core/i18n.h"
#include "core/net.h"
#include "ui/anim/kf.h"
#include "ui/common_views.h"
#include "ui/fonts.h"
#include "ui/frames.h"
#include "ui/theme.h"
#include "ui/ds_icons.h"
#include "ui/glyph.h"
#include "ui/image_cache.h"
#include "ui/toast.h"

#include "support/fault_server.h"
#include "support/fixtures.h"
#include "support/wait.h"

#include <qcoro/qcorosignal.h>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <variant>

// A load whose calls wait until the test lets them finish, each with its own outcome.
class LoadScript : public QObject {
    Q_OBJECT
public:
    // The message and offline flag a scripted call fails with. They are passed into the ApiError
    // the coroutine throws, so a test can look for the same words in the error view or the toast.
    struct Fail {
        QString message;
        bool offline = false;
    };
    // Counts started calls, not finished ones: it goes up before the coroutine waits, so a test
    // can check that a reload has begun while no result exists yet.
    int calls = 0;
    // A first-in, first-out queue shared by every call of this script. Each resumed call removes
    // one entry, so there must be at least one entry per waiting call when go() is emitted;
    // takeFirst() needs a list that is not empty.
    QList<std::variant<int, Fail>> outcomes;
    // Serves exactly one waiting call. With two calls waiting, the single new entry would run out,
    // so a test with overlapping calls fills the queue itself and emits go() once.
    void finish(std::variant<int, Fail> o) {
        outcomes << o;
        // The outcome is queued before the signal, because the woken coroutine reads the queue as
        // soon as it resumes.
        emit go();
    }
    // The returned function can be called repeatedly. Each call starts its own coroutine, but all
    // of them share this object's counter, queue and signal, so the script has to outlive the
    // loads that use it.
    std::function<QCoro::Task<int>()> load() {
        return [this]() -> QCoro::Task<int> {
            ++calls;
            co_await qCoro(this, &LoadScript::go);
            const auto o = outcomes.takeFirst();
            // get_if gives null when the variant holds the int, so success falls through to
            // co_return and only a Fail throws. The exception leaves through the task, which is
            // where the loader meets it.
            if (const Fail* f = std::get_if<Fail>(&o)) throw ApiError(f->message, {.offline = f->offline});
            co_return std::get<int>(o);
        };
    }

signals:
    void go();
};

namespace {
// The content a loader shows: a label with the data, and the reload it was given.
struct Built {
    // Tells a rebuild apart from content that was kept: the same text on screen could come from
    // either, the count could not.
    int builds = 0;
    Loader<int>::Reload reload;
};
// The lambda keeps a reference to b, so a Built must live longer than its loader. The tests
// declare it before the loader, which makes it go out of scope after it.
Loader<int>::Builder builder(Built& b) {
    return [&b](const std::optional<int>& data, Loader<int>::Reload reload) -> QWidget* {
        ++b.builds;
        // Stores the reload handed to the newest content, so a test can start a reload the way a
        // widget inside the content would.
        b.reload = reload;
        auto* l = new QLabel(data ? QString::number(*data) : QStringLiteral("none"));
        // The name is what lets shownData() tell this label from any other QLabel the loader might
        // hold.
        l->setObjectName("content");
        return l;
    };
}
// Gives a null string while the loading or error view is up, since the cast or the name check
// fails. Callers can therefore poll it until the expected number appears, without checking the
// state first.
QString shownData(LoaderBase& l) {
    auto* c = qobject_cast<QLabel*>(l.content());
    return c && c->objectName() == "content" ? c->text() : QString();
}
} // namespace

class TstFrames : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> host;
    std::unique_ptr<Messenger> messenger;

private slots:
    void initTestCase() { fonts::loadBundled(); }
    // Qt Test runs this before each test function and each data row. A new messenger every time
    // means a check that no toast is showing cannot be upset by a toast from an earlier test.
    void init() {
        support::resetAll();
        host = std::make_unique<QWidget>();
        messenger = std::make_unique<Messenger>(host.get());
        toast::messengerKey().attach(messenger.get());
    }
    void cleanup() {
        // The messenger was built on the host widget, so it is destroyed while the host still
        // exists.
        messenger.reset();
        host.reset();
    }

    // Walks a loader with no data yet through loading, error, loading again and content. Failure
    // here belongs in the page itself, so the test ends by checking that no toast was raised as
    // well.
    void loaderFirstFailureThenRetry() {
        LoadScript script;
        Built built;
        Loader<int> loader(script.load(), builder(built));
        loader.show();
        QCOMPARE(loader.showing(), LoaderBase::Showing::Loading);
        auto* lv = qobject_cast<LoadingView*>(loader.content());
        QVERIFY(lv);
        QCOMPARE(lv->rows(), 4);
        script.finish(LoadScript::Fail{"Server xatosi"});
        QTRY_COMPARE(loader.showing(), LoaderBase::Showing::Error);
        auto* ev = qobject_cast<ErrorView*>(loader.content());
        QVERIFY(ev);
        QCOMPARE(ev->detail(), QString("Server xatosi"));
        QCOMPARE(ev->iconName(), QString("error_outline"));
        // The retry button shows the loading view again until the next result.
        QTest::mouseClick(ev->retryButton(), Qt::LeftButton, {}, ev->retryButton()->rect().center());
        // Checked directly after the click with no polling, so the switch back to loading has to
        // happen within the click, not when the next result comes.
        QCOMPARE(loader.showing(), LoaderBase::Showing::Loading);
        QCOMPARE(script.calls, 2);
        script.finish(7);
        QTRY_COMPARE(loader.showing(), LoaderBase::Showing::Content);
        QCOMPARE(shownData(loader), QString("7"));
        QCOMPARE(*loader.data(), 7);
        QVERIFY(!messenger->current());
    }

    void loaderFailureAfterSuccessKeepsContent() {
        LoadScript script;
        Built built;
        Loader<int> loader(script.load(), builder(built));
        loader.show();
        script.finish(1);
        QTRY_COMPARE(shownData(loader), QString("1"));
        // The pointer is kept to prove later that the very same widget stays on screen; equal text
        // alone would also pass if the label had been rebuilt.
        QWidget* content = loader.content();
        QCOMPARE(built.builds, 1);
        // A reload keeps the old content on screen while it runs.
        auto reload = built.reload();
        QCOMPARE(loader.content(), content);
        QCOMPARE(loader.showing(), LoaderBase::Showing::Content);
        // loading() is false even though a call is running: with data already shown, a reload does
        // not count as the loading state.
        QVERIFY(!loader.loading());
        script.finish(LoadScript::Fail{"Aloqa uzildi", true});
        support::await(std::move(reload), 1000);  // never fails
        QCOMPARE(loader.showing(), LoaderBase::Showing::Content);
        QCOMPARE(loader.content(), content);
        QCOMPARE(shownData(loader), QString("1"));
        // The error is remembered beside the old data, so showing() says Content while error() is
        // set. The two are not exclusive.
        QVERIFY(loader.error());
        // The failure is not hidden: the user is told the data could not be refreshed.
        QVERIFY(messenger->current());
        QCOMPARE(messenger->current()->tone(), QString("bad"));
        QCOMPARE(messenger->current()->title(), i18n::t("reloadFailed"));
        QCOMPARE(messenger->current()->subtitle(), QString("Aloqa uzildi"));
        // A later success replaces the data and clears the error.
        auto again = loader.reload();
        QVERIFY(!loader.error());
        script.finish(2);
        support::await(std::move(again), 1000);
        QCOMPARE(shownData(loader), QString("2"));
        QCOMPARE(built.builds, 2);
    }

    void loaderKeepsTheLatestOfOverlappingReloads() {
        LoadScript script;
        Built built;
        Loader<int> loader(script.load(), builder(built));
        // The loader's construction starts the first call and this starts the second, which is why
        // two calls are counted although the loader was never shown. Both now wait on the same
        // signal.
        auto second = loader.reload();
        QCOMPARE(script.calls, 2);
        // Both waiting calls finish on one signal: the first call's value comes first.
        script.outcomes << 1 << 2;
        emit script.go();
        support::await(std::move(second), 1000);
        // The value 1 belongs to the older call and 2 to the newer one, so the loader must end
        // with 2 in its data and on its label.
        QCOMPARE(*loader.data(), 2);
        QCOMPARE(shownData(loader), QString("2"));
    }

    // The loader is deleted while its call still waits. The late result must then build no content
    // and raise no toast.
    void loaderGoneDuringLoad() {
        LoadScript script;
        Built built;
        auto* loader = new Loader<int>(script.load(), builder(built));
        delete loader;
        script.finish(3);
        QCOMPARE(built.builds, 0);
        QVERIFY(!messenger->current());
    }

    void errorView_data() {
        QTest::addColumn<int>("kind");  // 0 none, 1 offline ApiError, 2 other ApiError, 3 std error
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("detail");
        QTest::newRow("no error") << 0 << "error_outline" << i18n::t("loadFailedSub");
        QTest::newRow("offline") << 1 << "wifi_off" << "Internet yo'q";
        QTest::newRow("service error") << 2 << "error_outline" << "Ruxsat yo'q";
        QTest::newRow("other error") << 3 << "error_outline" << "disk full";
    }
    void errorView() {
        QFETCH(int, kind);
        QFETCH(QString, icon);
        QFETCH(QString, detail);
        // Stays null for kind 0, which is the case where the view has no exception to quote and
        // falls back to its translated detail text. The other kinds each supply their own message,
        // and only the offline one changes the icon.
        std::exception_ptr e;
        if (kind == 1) e = std::make_exception_ptr(ApiError("Internet yo'q", {.offline = true}));
        if (kind == 2) e = std::make_exception_ptr(ApiError("Ruxsat yo'q", {.status = 403}));
        if (kind == 3) e = std::make_exception_ptr(std::runtime_error("disk full"));
        int retries = 0;
        ErrorView v(e, [&] { ++retries; });
        v.resize(400, 500);
        v.show();
        QCOMPARE(v.iconName(), icon);
        QCOMPARE(v.title(), i18n::t("loadFailed"));
        QCOMPARE(v.detail(), detail);
        DsButton* b = v.retryButton();
        QCOMPARE(b->label(), i18n::t("tryAgain"));
        QCOMPARE(b->kind(), DsButtonKind::primary);
        QCOMPARE(b->buttonHeight(), 56);
        QCOMPARE(b->icon(), QString("refresh"));
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        QCOMPARE(retries, 1);
        QCOMPARE(v.shake()->spec().period, std::chrono::milliseconds(5000));
    }

    void emptyState() {
        EmptyState bare("search_off", "Hech narsa topilmadi");
        // A missing text means no label at all, not an empty one that would still take up space in
        // the layout.
        QVERIFY(!bare.findChild<QLabel*>("emptyText"));
        QCOMPARE(bare.findChild<QLabel*>("emptyTitle")->text(), QString("Hech narsa topilmadi"));
        QCOMPARE(bare.frame()->findChildren<DsButton*>().size(), 0);
        EmptyState full("inventory_2", "Mahsulot yo'q", "Qo'shing", new DsButton("Qo'shish", [] {}));
        QCOMPARE(full.findChild<QLabel*>("emptyText")->text(), QString("Qo'shing"));
        QCOMPARE(full.frame()->findChildren<DsButton*>().size(), 1);
    }

    // The icon tile draws a glyph name as the glyph table's icon and any other name as the icon font's own.
    void emptyStateIcon_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("glyph");
        QTest::newRow("wallet") << "wallet" << true;
        QTest::newRow("clock") << "clock" << true;
        QTest::newRow("chart") << "chart" << true;
        QTest::newRow("font name") << "inventory_2" << false;
    }
    void emptyStateIcon() {
        QFETCH(QString, name);
        QFETCH(bool, glyph);
        EmptyState state(name, "Bo'sh");
        QWidget* tile = nullptr;
        // The tile has no object name to search for, so it is recognised by its 52 by 52 size and
        // by having no child objects.
        for (QWidget* w : state.findChildren<QWidget*>())
            if (w->size() == QSize(52, 52) && w->children().isEmpty()) tile = w;
        QVERIFY(tile);
        const AppTokens& t = tk(&state);
        // Paints the expected tile by hand: the rounded square in the surface colour, then
        // whatever the callback draws on it. Size, format and antialiasing match the rendered
        // tile, because the two images are compared pixel by pixel.
        auto picture = [&](const std::function<void(QPainter&)>& icon) {
            QImage img(52, 52, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(t.surface2);
            p.drawRoundedRect(QRectF(0, 0, 52, 52), 18, 18);
            icon(p);
            return img;
        };
        QImage drawn(52, 52, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // Without the DrawWindowBackground flag the widget's background is not filled in, so the
        // area outside the rounded corners stays transparent, as it does in the expected picture.
        tile->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        const QImage expected = picture([&](QPainter& p) {
            if (glyph) glyph::paintIcon(p, QRectF(0, 0, 52, 52), glyph::glyphIcon(name), 26, t.muted);
            else ds::paintIcon(p, QRectF(0, 0, 52, 52), name, t.muted, 26);
        });
        QCOMPARE(drawn, expected);
        QVERIFY(drawn != picture([](QPainter&) {}));  // an icon is drawn at all
    }

    void dashedBorder() {
        const QRectF area(0, 0, 200, 100);
        QPainterPath outline;
        outline.addRoundedRect(area, 20, 20);
        const QPainterPath dashes = DashedBorder::dashes(area, 20);
        const QList<QPolygonF> parts = dashes.toSubpathPolygons();
        // One dash starts every 11 units along the outline. The straight sides give 2 * 160 + 2 *
        // 60 = 440 and the four corners about 126, together about 566; 566 / 11 is 51.4, so 52
        // dashes.
        QCOMPARE(parts.size(), int(std::ceil(outline.length() / 11)));
        for (const QPolygonF& part : parts) {
            qreal len = 0;
            for (int i = 1; i < part.size(); ++i) len += QLineF(part[i - 1], part[i]).length();
            // Only an upper bound is checked, since the last dash gets just what is left of the
            // outline: the 52nd starts at 561 and has under 5 units to go. The length is summed
            // over the flattened line pieces, hence the small tolerance.
            QVERIFY2(len <= 6.1, qPrintable(QString::number(len)));
        }
    }

    // What scrolls inside a white card shows the card, not the window colour behind the page.
    void scrollerLetsItsParentShowThrough() {
        class White : public QWidget {
        protected:
            void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
        };
        White card;
        QPalette pal = card.palette();
        // Both roles are grey, so a scroller or viewport that filled itself from either one would
        // show up as a pixel that is not white.
        pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
        pal.setColor(QPalette::Base, QColor(0x80, 0x80, 0x80));
        card.setPalette(pal);
        card.resize(200, 200);
        auto* col = new QVBoxLayout(&card);
        col->addWidget(verticalScroller(nullptr, new QLabel(QStringLiteral("Non"))));
        // The point lies well away from the short label text, so it shows the background and not a
        // letter.
        QCOMPARE(card.grab().toImage().pixelColor(150, 150), QColor(Qt::white));
    }

    void constrained_data() {
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("x");
        // The spare room is split evenly: (1000 - 420) / 2 = 290. In the narrow row 300 is below
        // the limit of 420, so the child takes the full width and starts at 0.
        QTest::newRow("wide") << 1000 << 420 << 290;
        QTest::newRow("narrow") << 300 << 300 << 0;
    }
    void constrained() {
        QFETCH(int, available);
        QFETCH(int, width);
        QFETCH(int, x);
        auto* child = new QWidget;
        child->setFixedHeight(80);
        Constrained c(child, 420);
        c.resize(available, 300);
        c.show();
        QCOMPARE(child->geometry(), QRect(x, 0, width, 80));
        // The height follows the child's fixed 80, not the 300 the container was given.
        QCOMPARE(c.heightForWidth(available), 80);
    }

    void subPageTakesTheBarFromTheShell() {
        SubPage plain({.title = "Mahsulotlar", .body = new QLabel("body")});
        QVERIFY(!plain.offlineBar());
        QCOMPARE(plain.header()->parentWidget(), &plain);
        // The factory is static and is used when a page is constructed, so it affects pages made
        // from here on; the plain page above was made before it and has no bar.
        SubPage::setOfflineBarFactory([](QWidget* parent) {
            auto* bar = new QLabel("bar", parent);
            bar->setObjectName("bar");
            return bar;
        });
        SubPage page({.title = "Mahsulotlar", .subtitle = "Filial", .body = new QLabel("body")});
        page.resize(390, 600);
        page.show();
        QVERIFY(page.offlineBar());
        auto* col = qobject_cast<QVBoxLayout*>(page.layout());
        QCOMPARE(col->itemAt(0)->widget(), page.offlineBar());
        QCOMPARE(col->itemAt(1)->widget(), page.header());
        QCOMPARE(col->itemAt(2)->widget(), page.body());
        QTRY_COMPARE(page.header()->titleLabel()->text(), QString("Mahsulotlar"));
        QTRY_VERIFY(page.body()->height() > 400);
        // An empty factory puts back the state without a bar, so pages built by later tests do not
        // get this label.
        SubPage::setOfflineBarFactory({});
    }

    void productThumbInitial_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        // The initial is the first visible character after leading blanks, in upper case. It
        // cannot be the first QChar: the apple emoji takes two UTF-16 units, the flag four, and
        // the joined cook emoji five with its joiner. A combining accent likewise has to stay with
        // its letter, while the mark in the Uzbek o‘ is a separate character and is dropped.
        QTest::newRow("latin after blanks") << "  olma" << "O";
        QTest::newRow("cyrillic") << QString::fromUtf8("йогурт") << QString::fromUtf8("Й");
        QTest::newRow("uzbek o'") << QString::fromUtf8("o‘rik") << "O";
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("blank") << " \t " << "?";
        QTest::newRow("combining mark") << QString::fromUtf8("e\u0301clair") << QString::fromUtf8("E\u0301");
        QTest::newRow("emoji") << QString::fromUtf8("🍎 olma") << QString::fromUtf8("🍎");
        QTest::newRow("flag") << QString::fromUtf8("🇺🇿 do'kon") << QString::fromUtf8("🇺🇿");
        QTest::newRow("joined emoji") << QString::fromUtf8("👩‍🍳 oshxona") << QString::fromUtf8("👩‍🍳");
    }
    void productThumbInitial() {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(ProductThumb::initial(name), initial);
    }

    void productThumbFallsBackWhenTheImageFails() {
        // Without an address there is nothing to load, so the letter shows at once. The broken
        // address below starts in the loading state and reaches the letter only after the
        // connection fails.
        ProductThumb none(std::nullopt, "Non", 48);
        QVERIFY(none.showsFallback());
        QCOMPARE(none.size(), QSize(48, 48));
        const QString url = QString("http://127.0.0.1:%1/img/1.jpg").arg(support::FaultServer::closedPort());
        ProductThumb broken(url, "Non", 48);
        QVERIFY(broken.loadingImage());
        QTRY_VERIFY_WITH_TIMEOUT(broken.showsFallback(), 5000);
    }

    // A stalled image server ends in the letter tile once the transfer limit
    // passes; while the service is known to be out of reach the tile comes at
    // once, without a request. Never an empty square for good.
    void productThumbGivesUpOnAStalledOrUnreachableServer_data() {
        QTest::addColumn<bool>("offline");
        QTest::newRow("stalled server") << false;
        QTest::newRow("offline") << true;
    }
    void productThumbGivesUpOnAStalledOrUnreachableServer() {
        QFETCH(bool, offline);
        support::FaultServer stall(support::FaultServer::Mode::StallBeforeHead);
        QVERIFY(stall.start());
        const int limit = ImageCache::timeoutMs;
        // The time limit is shared by all image loads. The guard is set before the limit is
        // changed and puts it back on every way out, including the early return of a failed check.
        const auto restore = qScopeGuard([limit] { ImageCache::timeoutMs = limit; });
        ImageCache::timeoutMs = 300;
        // Has to come before the thumb is built, because its construction is what would start the
        // request.
        if (offline) Net::markOffline();
        ProductThumb thumb(stall.base() + QStringLiteral("/img/1.jpg"), "Non", 48);
        QTRY_VERIFY_WITH_TIMEOUT(thumb.showsFallback(), 10000);
        // The count separates two paths that end in the same tile: one request that was given up
        // on, or none at all when offline.
        QCOMPARE(stall.requestCount(), offline ? 0 : 1);
    }

    void thinBarClamp_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("shown");
        QTest::newRow("below") << -0.2 << 0.0;
        QTest::newRow("above") << 1.7 << 1.0;
        QTest::newRow("inside") << 0.4 << 0.4;
        // Comparisons with NaN are always false, so a plain range check could let it through; the
        // bar has to turn it into 0.
        QTest::newRow("not a number") << std::nan("") << 0.0;
    }
    void thinBarClamp() {
        QFETCH(double, fraction);
        QFETCH(double, shown);
        ThinBar bar(fraction, Qt::green);
        QCOMPARE(bar.fraction(), shown);
    }

    void segmentedTapsOnlyOtherPills() {
        QStringList changes;
        Segmented<QString> s("week", {{"day", "Kun"}, {"week", "Hafta"}, {"month", "Oy"}},
                             [&](const QString& v) { changes << v; });
        s.show();
        QCOMPARE(s.selectedIndex(), 1);
        const QList<QRectF> r = s.pillRects();
        // Pill 1 is the selected one, so tapping it reports nothing. The next click, on pill 2,
        // must be the only change recorded.
        QTest::mouseClick(&s, Qt::LeftButton, {}, r[1].center().toPoint());
        QVERIFY(changes.isEmpty());
        QTest::mouseClick(&s, Qt::LeftButton, {}, r[2].center().toPoint());
        QCOMPARE(changes, QStringList{"month"});
    }

    void bigAmountInput() {
        BigAmountInput in({.caption = "Summa"});
        in.show();
        QCOMPARE(in.edit()->placeholderText(), QString("0"));
        QSignalSpy changed(&in, &BigAmountInput::changed);
        in.edit()->setFocus();
        QTest::keyClicks(in.edit(), "1234567");
        QCOMPARE(in.text(), QString("1 234 567"));
        // The signal carries the grouped text as displayed, not the raw digits, so a listener that
        // needs a number has to allow for the separators.
        QCOMPARE(changed.last().first().toString(), QString("1 234 567"));
    }

    // The frame follows the glow, then breathing; its glow stands in the
    // parent beside the card, not cut at the input's own edge.
    void bigAmountInputFrame_data() {
        QTest::addColumn<bool>("withGlow");
        QTest::addColumn<bool>("breathing");
        QTest::addColumn<QString>("glowName");  // empty: no frame
        QTest::newRow("plain") << false << false << QString();
        QTest::newRow("breathing") << false << true << GlowsG3::aField(host.get()).name;
        QTest::newRow("glow") << true << false << Glows::bsBreath().name;
        QTest::newRow("glow beats breathing") << true << true << Glows::bsBreath().name;
    }
    void bigAmountInputFrame() {
        QFETCH(bool, withGlow);
        QFETCH(bool, breathing);
        QFETCH(QString, glowName);
        QWidget page;
        QPalette pal = page.palette();
        // On a black page any glow shows as a pixel that is not black, so sampling one point
        // beside the card is enough.
        pal.setColor(QPalette::Window, Qt::black);
        page.setPalette(pal);
        page.setAutoFillBackground(true);
        auto* lay = new QVBoxLayout(&page);
        // The margin leaves the glow room outside the input. The card then starts at x = 48, and
        // the sample 3 pixels to its left, at x = 45, lies in the parent.
        lay->setContentsMargins(48, 48, 48, 48);
        BigAmountInput::Params p{.caption = "Summa", .breathing = breathing};
        if (withGlow) p.glow = Glows::bsBreath();
        auto* in = new BigAmountInput(p, &page);
        lay->addWidget(in);
        page.resize(400, 260);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(in->frame() != nullptr, !glowName.isEmpty());
        const QRect card(in->card()->mapTo(&page, QPoint()), in->card()->size());
        // The card fills the whole input and reserves no strip for the glow, so anything seen
        // beside it has been drawn outside the input's own area.
        QCOMPARE(card, in->geometry());
        const QImage shot = page.grab().toImage();
        const QColor beside(shot.pixel(card.left() - 3, card.center().y()));
        if (glowName.isEmpty()) {
            QCOMPARE(beside, QColor(Qt::black));
            return;
        }
        QCOMPARE(in->frame()->spec().name, glowName);
        QVERIFY(beside != QColor(Qt::black));
        QCOMPARE(QColor(shot.pixel(0, card.center().y())), QColor(Qt::black));  // faded out before the page's edge
    }

    void primaryButtonStates_data() {
        QTest::addColumn<bool>("withTap");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<double>("fill");
        QTest::addColumn<bool>("shadow");
        // Loading dims the fill slightly and drops the shadow; a missing callback dims it far more
        // but keeps the shadow. The two states are therefore told apart by both values.
        QTest::newRow("enabled") << true << false << 1.0 << true;
        QTest::newRow("loading") << true << true << 0.85 << false;
        QTest::newRow("no callback") << false << false << 0.35 << true;
    }
    void primaryButtonStates() {
        QFETCH(bool, withTap);
        QFETCH(bool, loading);
        QFETCH(double, fill);
        QFETCH(bool, shadow);
        int taps = 0;
        // An empty DsTap is what makes the button disabled; there is no separate flag for it.
        PrimaryButton b("Saqlash", withTap ? DsTap([&] { ++taps; }) : DsTap(), {}, loading);
        b.resize(300, 56);
        b.show();
        QCOMPARE(b.fillOpacity(), fill);
        QCOMPARE(b.hasShadow(), shadow);
        QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(150, 28));
        // A click counts only with a callback and while not loading, so the loading row proves
        // that its callback is held back, not missing.
        QCOMPARE(taps, withTap && !loading ? 1 : 0);
    }

    void warnBoxWithoutText() {
        WarnBox bare(Qt::red, "Smena yopilmagan", "");
        // An empty text creates no label, so textLabel() is null and callers must check it before
        // use.
        QVERIFY(!bare.textLabel());
        WarnBox full(Qt::red, "Qoldiq kam", "3 ta");
        QCOMPARE(full.textLabel()->text(), QString("3 ta"));
    }
};

QTEST_MAIN(TstFrames)
#include "tst_frames.moc"
