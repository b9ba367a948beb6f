// Renders every scene of the gallery to PNG files: dark and light, Uzbek
// Latin, Uzbek Cyrillic and Russian, at a desk and a phone width, into a new
// folder per run. Usage: zelmora-gallery [--out DIR] [--only TEXT] [--part K/N] [--list] [--check]
// The last line written is the run folder. --list names the part's pictures only.
// --check (the tests' run) measures every picture's content and prints it, but
// writes only each scene's first picture: encoding thousands of PNG files that
// nobody looks at was a quarter of a run.

#include "gallery.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/net.h"
#include "core/platform/platform.h"
#include "screens/shell_screens.h"
#include "ui/anim/anim.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace gallery {

std::vector<Scene>& scenes() {
    static std::vector<Scene> s;
    return s;
}

QWidget* sheet(const std::vector<std::pair<QString, QWidget*>>& items) {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(10);
    for (const auto& [caption, view] : items) {
        auto* c = new QLabel(caption, page);
        c->setTextFormat(Qt::PlainText);
        DsType::mono(tk().muted, 11).applyTo(c);
        col->addWidget(c);
        col->addWidget(view);
        col->addSpacing(6);
    }
    col->addStretch(1);
    return page;
}

} // namespace gallery

namespace {

struct Width {
    std::string name;
    int px;
};

// The picture is taken with QWidget::render; painting the hidden window's own
// backing store as well, on every update, only doubled the cost of a picture.
class NoWindowPaint : public QObject {
public:
    explicit NoWindowPaint(QWidget* top) : top_(top) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        return o == top_ && (e->type() == QEvent::UpdateRequest || e->type() == QEvent::UpdateLater);
    }

private:
    QWidget* top_;
};

// Qt's own animations (page slides, toast fades, the theme's cross-fade) run
// on this driver instead of the wall clock: every step moves a full minute, so
// whatever started before the picture has reached its end when it is taken.
class JumpDriver : public QAnimationDriver {
public:
    qint64 elapsed() const override { return now_; }
    void jump() {
        if (!isRunning()) return;
        now_ += 60'000;
        advance();
    }

private:
    qint64 now_ = 0;
};

JumpDriver& jumpDriver() {
    static JumpDriver* d = [] {
        auto* driver = new JumpDriver;  // lives for the process, as the animation timer holds it
        driver->install();
        return driver;
    }();
    return *d;
}

// The moment every picture is taken at: 10:30 UTC (shop hours in Tashkent too)
// of the run's day in Tashkent. The stand-in service dates its demo shop from
// the real day, so the day stays the real one and only the time is pinned.
int64_t pictureMoment() {
    static const int64_t ms = [] {
        const QDate day = QDateTime::currentDateTimeUtc().toOffsetFromUtc(5 * 3600).date();
        return QDateTime(day, QTime(10, 30), Qt::UTC).toMSecsSinceEpoch();
    }();
    return ms;
}
constexpr int64_t kPictureMono = 1'000'000;

// What one scene leaves behind must not show in the next: the clock, the
// sleepers on it and the connectivity flag start over for every scene.
void startScene() {
    clock_::setManual(pictureMoment(), kPictureMono);
    Net::reset();
}

QList<QNetworkReply*> unfinishedReplies() {
    QList<QNetworkReply*> open;
    auto collect = [&open](const QObject* root) {
        for (QNetworkReply* r : root->findChildren<QNetworkReply*>())
            if (!r->isFinished()) open << r;
    };
    collect(&Api::network());
    collect(qApp);
    return open;
}

// Runs the scene until nothing is on its way: no request without its answer,
// no posted event (layouts, deferred calls), no animation short of its end,
// twice in a row. A reply is waited for on its own signal; the budget only
// bounds a service that never answers.
QString g_scene;       // the scene being drawn, for the warning below
bool g_held = false;   // its requests are not waited for

} // namespace

void gallery::settle() {
    const QString& scene = g_scene;
    QElapsedTimer spent;
    spent.start();
    constexpr int kBudgetMs = 5000;
    for (int quiet = 0; quiet < 2 && spent.elapsed() < kBudgetMs;) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        jumpDriver().jump();
        const QList<QNetworkReply*> open = g_held ? QList<QNetworkReply*>() : unfinishedReplies();
        if (open.isEmpty()) {
            ++quiet;
            continue;
        }
        quiet = 0;
        QEventLoop wait;
        for (QNetworkReply* r : open) QObject::connect(r, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        QTimer::singleShot(int(qMax<qint64>(1, kBudgetMs - spent.elapsed())), &wait, &QEventLoop::quit);
        wait.exec();
    }
    if (!g_held && spent.elapsed() >= kBudgetMs)
        for (QNetworkReply* r : unfinishedReplies())
            std::fprintf(stderr, "%s: no answer to %s\n", qPrintable(scene), qPrintable(r->url().toString()));
}

namespace {

QImage render(const gallery::Scene& scene, int width) {
    startScene();
    g_scene = scene.name;
    g_held = scene.held;
    // A scene's fixture shop carries its own language; the picture's language wins.
    const QString lang = I18n::lang();
    if (scene.before) scene.before();
    if (I18n::lang() != lang) I18n::setLang(lang);
    QWidget* view = scene.build();
    view->setAttribute(Qt::WA_DontShowOnScreen);
    std::optional<NoWindowPaint> noWindowPaint(std::in_place, view);
    view->resize(width, 100);
    view->show();
    gallery::settle();
    int h = scene.height;
    if (h <= 0) {
        h = view->hasHeightForWidth() ? view->heightForWidth(width) : 0;
        h = qMax(h, view->sizeHint().height());
        if (view->layout()) h = qMax(h, view->layout()->totalHeightForWidth(width));
        h = qBound(120, h, 2400);
    }
    view->resize(width, h);
    gallery::settle();
    QImage img(width, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(tk().bg);
    {
        QPainter p(&img);
        view->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    noWindowPaint.reset();
    delete view;
    if (scene.after) scene.after();
    return img;
}

// What the tests ask of a picture: many colours, and a share of pixels off the
// background (the bottom-right pixel), sampled every third pixel.
struct Content {
    int colours = 0, off = 0, samples = 0;
};

Content contentOf(const QImage& image) {
    const bool direct = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
                        image.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage img = direct ? image : image.convertToFormat(QImage::Format_RGB32);
    Content c;
    if (img.isNull()) return c;
    const QRgb bg = img.pixel(img.width() - 1, img.height() - 1) & RGB_MASK;
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); y += 3) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); x += 3) {
            const QRgb px = line[x] & RGB_MASK;
            if (colours.size() < 64) colours.insert(px);
            c.off += px != bg;
            ++c.samples;
        }
    }
    c.colours = int(colours.size());
    return c;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Qt paints large fills in slices on its global thread pool. The gallery's parts already run side by
    // side, one per core, and waking the pool's threads for every fill cost more than the slices saved.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QCommandLineParser cli;
    cli.addOption({QStringLiteral("out"), QStringLiteral("Folder under which the run folder is made."),
                   QStringLiteral("dir"), QDir::current().filePath(QStringLiteral("gallery-out"))});
    cli.addOption({QStringLiteral("only"), QStringLiteral("Render only scenes whose name holds this text."),
                   QStringLiteral("text")});
    cli.addOption({QStringLiteral("part"),
                   QStringLiteral("Render only part K of N (counted from 0), every N-th scene, so that parts can run side by side."),
                   QStringLiteral("K/N")});
    cli.addOption({QStringLiteral("list"), QStringLiteral("Print the scene names and the picture names, then stop.")});
    cli.addOption({QStringLiteral("check"),
                   QStringLiteral("Print each picture's size and content (\"picture FILE W H COLOURS OFF SAMPLES\"); write only each scene's first.")});
    cli.addHelpOption();
    cli.process(app);

    // Nothing of the user's own preferences is read or written.
    QTemporaryDir home;
    platform::setFolders(platform::foldersUnder(home.path()));
    fonts::loadBundled();
    anim::AnimClock::setManual(true);
    jumpDriver();
    // A view shown on its own still opens another feature's page (the cash
    // desk's history, the setup's terms step) as the application does.
    shell_screens::installPages();
    {
        bool done = false;
        auto run = [&]() -> QCoro::Task<void> {
            co_await I18n::load();
            done = true;
        };
        auto task = run();
        while (!done) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }

    const std::vector<Width> widths = {{"desk", 1280}, {"phone", 390}};
    // A scene made for one width (where a layout once failed) renders at that width only.
    auto widthsOf = [&](const gallery::Scene& scene) -> std::vector<Width> {
        if (scene.width <= 0) return widths;
        return {{"w" + std::to_string(scene.width), scene.width}};
    };
    const QString langs[] = {QStringLiteral("uz"), QStringLiteral("uz_cyrl"), QStringLiteral("ru")};
    const QString only = cli.value(QStringLiteral("only"));
    int part = 0, parts = 1;
    if (cli.isSet(QStringLiteral("part"))) {
        const QStringList kn = cli.value(QStringLiteral("part")).split('/');
        bool okK = false, okN = false;
        if (kn.size() == 2) {
            part = kn[0].toInt(&okK);
            parts = kn[1].toInt(&okN);
        }
        if (!okK || !okN || parts < 1 || part < 0 || part >= parts) {
            std::fprintf(stderr, "--part wants K/N with 0 <= K < N\n");
            return 2;
        }
    }
    auto fileName = [](const QString& scene, bool dark, const QString& lang, const Width& w) {
        return QStringLiteral("%1-%2-%3-%4.png").arg(scene, dark ? "dark" : "light", lang, QString::fromStdString(w.name));
    };
    // One rule picks a part's scenes for the list and for the run, so a part can be checked on its own.
    auto inPart = [&, index = 0](const gallery::Scene& scene) mutable {
        if (!only.isEmpty() && !scene.name.contains(only)) return false;
        return index++ % parts == part;
    };
    if (cli.isSet(QStringLiteral("list"))) {
        for (const auto& scene : gallery::scenes()) {
            if (!inPart(scene)) continue;
            for (const bool dark : {true, false})
                for (const QString& lang : langs)
                    for (const Width& w : widthsOf(scene))
                        std::printf("%s %d\n", qPrintable(fileName(scene.name, dark, lang, w)), w.px);
        }
        return 0;
    }

    const QString runDir = QDir(cli.value(QStringLiteral("out")))
                               .filePath(QStringLiteral("run-") +
                                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
    if (!QDir().mkpath(runDir)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(runDir));
        return 2;
    }
    const bool check = cli.isSet(QStringLiteral("check"));
    QSet<QString> firstWritten;
    int written = 0, failed = 0;
    for (const bool dark : {true, false}) {
        theme::setActiveDark(dark);
        theme::applyTheme(theme::buildThemeFor(dark ? AppTokens::darkSet() : AppTokens::lightSet()));
        for (const QString& lang : langs) {
            I18n::setLang(lang);
            auto pick = inPart;
            for (const auto& scene : gallery::scenes()) {
                if (!pick(scene)) continue;
                for (const Width& w : widthsOf(scene)) {
                    const QImage img = render(scene, w.px);
                    const QString name = fileName(scene.name, dark, lang, w);
                    if (check) {
                        const Content c = contentOf(img);
                        std::printf("picture %s %d %d %d %d %d\n", qPrintable(name), img.width(), img.height(), c.colours,
                                    c.off, c.samples);
                        if (firstWritten.contains(scene.name)) continue;
                        firstWritten.insert(scene.name);
                    }
                    const QString file = QDir(runDir).filePath(name);
                    if (gallery::writePng(img, file)) ++written;
                    else {
                        ++failed;
                        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                    }
                }
            }
        }
    }
    std::printf("%d pictures written, %d failed\n%s\n", written, failed, qPrintable(runDir));
    return failed ? 1 : 0;
}
