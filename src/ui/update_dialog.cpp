/*
 * Shows the offer of a new release and runs the update from it: download, verification, then
 * installation. The dialog's look follows from a few members (progress, status, error and whether
 * the browser is offered), and refresh() brings the widgets in line, so it has to be called after
 * each change to them. While an attempt runs, the buttons are disabled and the dialog refuses to
 * close. startAppUpdater() connects the dialog and the toasts to the updater through hooks that it
 * sets before starting it.
 */
#include "ui/update_dialog.h"

#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/updater/app_updater.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {

QLabel* textLabel(const QString& text, int px, int weight, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // The release notes pass through here as well, and plain text shows any tags in them
    // literally.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    // HexArgb keeps the alpha of a translucent colour, which the plain name() would drop.
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    return l;
}

} // namespace

bool UpdateDialog::offersBrowser(const QUrl& url) {
    // The browser skips every check of ours: it gets only an https address on
    // the host the releases come from.
    const QUrl base(Api::baseEndpoint());
    // The host has to match as a whole, so a subdomain of it does not pass. The test for an empty
    // host matters when the base has none either, as two empty strings would compare equal. A user
    // name before the host is refused because it can make an address look like that of another
    // site.
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty() && url.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
           url.userInfo().isEmpty();
}

UpdateDialog::UpdateDialog(Release release, std::function<void()> onLater, QWidget* parent)
    : QDialog(parent), release_(std::move(release)), onLater_(std::move(onLater)) {
    setObjectName(QStringLiteral("updateDialog"));
    setModal(true);
    const AppTokens& t = tk(this);
    setStyleSheet(QStringLiteral("#updateDialog { background: %1; border-radius: 24px; }").arg(t.surface.name()));
    // This removes only the title bar button; reject() and closeEvent() stop the other ways of
    // closing a forced update.
    if (release_.force) setWindowFlag(Qt::WindowCloseButtonHint, false);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 0);
    root->setSpacing(0);

    auto* title = textLabel(release_.force ? i18n::tx(QStringLiteral("Yangilash shart"), QStringLiteral("Требуется обновление"))
                                           : i18n::tx(QStringLiteral("Yangi versiya bor"), QStringLiteral("Доступна новая версия")),
                            20, 700, t.text, this);
    title->setObjectName(QStringLiteral("updateTitle"));
    root->addWidget(title);
    root->addSpacing(16);

    auto* content = new QWidget(this);
    content->setMaximumWidth(420);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QString head = QStringLiteral("Zelmora ") + release_.version;
    // A size below 1 is left out, and the line then shows the version alone.
    if (release_.size >= 1) head += QStringLiteral(" · ") + AppUpdater::mb(release_.size);
    auto* info = textLabel(head, 14, 600, t.muted, content);
    info->setObjectName(QStringLiteral("updateInfo"));
    col->addWidget(info);

    const QString notes = release_.notes.trimmed();
    if (!notes.isEmpty()) {
        col->addSpacing(12);
        auto* scroll = new QScrollArea(content);
        scroll->setObjectName(QStringLiteral("updateNotes"));
        scroll->setFrameShape(QFrame::NoFrame);
        // The label takes the width of the scroll area and wraps there; notes taller than the
        // limit below scroll instead of stretching the dialog.
        scroll->setWidgetResizable(true);
        scroll->setMaximumHeight(220);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(textLabel(notes, 15, 400, t.text, scroll));
        col->addWidget(scroll);
    }

    forcedHint_ = textLabel(i18n::tx(QStringLiteral("Ishlashni davom ettirish uchun ilovani yangilang."),
                                     QStringLiteral("Чтобы продолжить работу, обновите приложение.")),
                            14, 400, t.muted, content);
    forcedHint_->setObjectName(QStringLiteral("updateForcedHint"));
    col->addSpacing(12);
    col->addWidget(forcedHint_);

    bar_ = new QProgressBar(content);
    bar_->setObjectName(QStringLiteral("updateProgress"));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    bar_->setRange(0, 1000);
    bar_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 6px; }"
                                       "QProgressBar::chunk { background: %2; border-radius: 6px; }")
                            .arg(t.surface2.name(), t.accent.name()));
    col->addSpacing(16);
    col->addWidget(bar_);
    col->addSpacing(8);
    status_label_ = textLabel(QString(), 13, 400, t.muted, content);
    status_label_->setObjectName(QStringLiteral("updateStatus"));
    col->addWidget(status_label_);

    errorLabel_ = textLabel(QString(), 13, 400, theme::modeDanger.color(), content);
    errorLabel_->setObjectName(QStringLiteral("updateError"));
    col->addSpacing(12);
    col->addWidget(errorLabel_);
    browser_ = new QPushButton(i18n::tx(QStringLiteral("Brauzer orqali yuklab olish"), QStringLiteral("Скачать через браузер")),
                               content);
    browser_->setObjectName(QStringLiteral("updateBrowser"));
    browser_->setFlat(true);
    browser_->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    browser_->setIconSize(QSize(18, 18));
    connect(browser_, &QPushButton::clicked, this, [this] { platform::urls().open(release_.uri()); });
    col->addSpacing(8);
    col->addWidget(browser_, 0, Qt::AlignLeft);
    root->addWidget(content);

    auto* actions = new QHBoxLayout();
    // The root layout has side margins of 24, so -4 puts the buttons 20 pixels from the edge. The
    // bottom margin is set here because the root has none.
    actions->setContentsMargins(20 - 24, 0, 20 - 24, 20);
    root->addSpacing(16);
    // A forced release gets no button for later, which is why refresh() tests later_ before using
    // it.
    if (!release_.force) {
        later_ = new QPushButton(i18n::tx(QStringLiteral("Keyinroq"), QStringLiteral("Позже")), this);
        later_->setObjectName(QStringLiteral("updateLater"));
        later_->setFlat(true);
        connect(later_, &QPushButton::clicked, this, [this] {
            if (running()) return;
            // The callback comes before done(), which finishes the dialog. done() is called
            // directly, so the override of reject() is not involved.
            if (onLater_) onLater_();
            done(QDialog::Rejected);
        });
        actions->addWidget(later_, 1);
        actions->addSpacing(8);
    }
    update_ = new QPushButton(i18n::tx(QStringLiteral("Yangilash"), QStringLiteral("Обновить")), this);
    update_->setObjectName(QStringLiteral("updateGo"));
    update_->setDefault(true);
    update_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 12px; padding: 10px; }")
                               .arg(t.accent.name(), t.onAccent.name()));
    connect(update_, &QPushButton::clicked, this, &UpdateDialog::go);
    actions->addWidget(update_, 2);
    root->addLayout(actions);
    // All widgets exist by now; this first call hides the progress bar, the status, the error and
    // the browser button until they are needed.
    refresh();
}

void UpdateDialog::refresh() {
    const bool run = running();
    forcedHint_->setVisible(release_.force && !run);
    bar_->setVisible(run);
    status_label_->setVisible(run);
    if (run) {
        if (*progress_ <= 0) {
            // An empty range makes the bar show a busy animation. The other branch therefore sets
            // the range again before the value: a progress of 0.4237 gives 424 of 1000 on the bar
            // and 42% in the text.
            bar_->setRange(0, 0);  // amount unknown
        } else {
            bar_->setRange(0, 1000);
            bar_->setValue(int(std::lround(*progress_ * 1000)));
        }
        QString s = status_;
        if (*progress_ > 0) s += QStringLiteral(" ") + QString::number(std::lround(*progress_ * 100)) + QStringLiteral("%");
        status_label_->setText(s);
    }
    errorLabel_->setVisible(error_.has_value());
    errorLabel_->setText(error_.value_or(QString()));
    browser_->setVisible(error_.has_value() && browserOffered_);
    if (later_) later_->setEnabled(!run);
    update_->setEnabled(!run);
    update_->setText(run ? QStringLiteral("…") : i18n::tx(QStringLiteral("Yangilash"), QStringLiteral("Обновить")));
}

void UpdateDialog::go() {
    // Keeps a second attempt from starting over a running one, which would share the same progress
    // and error members.
    if (running()) return;
    async::detach(attempt(), QStringLiteral("update attempt"));
}

QCoro::Task<void> UpdateDialog::attempt() {
    // The dialog may be destroyed while the coroutine is suspended. After a co_await, its members
    // may be touched only if self is still set, and the same goes for the progress callback.
    QPointer<UpdateDialog> self(this);
    error_.reset();
    browserOffered_ = false;
    // Zero already counts as running for refresh() and shows the busy bar until the first amount
    // is reported.
    progress_ = 0.0;
    status_ = i18n::tx(QStringLiteral("Yuklanmoqda…"), QStringLiteral("Загрузка…"));
    refresh();
    // A local copy, so that verification and installation can go on after the dialog is gone.
    const Release release = release_;
    QString failure;
    bool refusedArchive = false;
    try {
        // Named, not a temporary inside the co_await expression (GCC 12 destroys those twice).
        std::function<void(double)> onProgress = [self](double f) {
            if (!self) return;
            self->progress_ = f;
            self->refresh();
        };
        const QString downloaded = co_await AppUpdater::download(release, onProgress);
        // True only while verify() runs. If it throws, the flag stays set and no browser download
        // is offered for the refused archive; a failed download or installation leaves it false.
        refusedArchive = true;
        const QString archive = AppUpdater::verify(downloaded, release);
        refusedArchive = false;
        if (self) {
            status_ = i18n::tx(QStringLiteral("O‘rnatilmoqda… ilova qayta ochiladi"),
                               QStringLiteral("Установка… приложение перезапустится"));
            refresh();
        }
        co_await AppUpdater::installWindows(archive, release);
    } catch (const updater::UpdateError& e) {
        failure = e.text();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // After an installation that returns without an error, progress_ stays set, so the dialog
    // remains busy and closed to input instead of offering the update again.
    if (failure.isEmpty() || !self) co_return;
    // Ends the running state before refresh(), which then enables the buttons for another try.
    progress_.reset();
    error_ = AppUpdater::failurePrefix() + failure;
    browserOffered_ = !refusedArchive && offersBrowser(release_.uri());
    refresh();
}

// The Escape key arrives here without passing through closeEvent(), so both need the same test.
void UpdateDialog::reject() {
    // A forced release and a running attempt keep the dialog.
    if (release_.force || running()) return;
    QDialog::reject();
}

void UpdateDialog::closeEvent(QCloseEvent* e) {
    if (release_.force || running()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void startAppUpdater() {
    AppUpdater::offer = [](const Release& release, std::function<void()> onLater, std::function<void()> onClosed) {
        Navigator* nav = toast::navigatorKey().currentState();
        // False tells the updater that no dialog was shown; neither callback is called in that
        // case.
        if (!nav) return false;
        auto* dlg = new UpdateDialog(release, std::move(onLater), nav->window());
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dlg, &QDialog::finished, dlg, [onClosed] { onClosed(); });
        // Covers a dialog deleted without being finished, for example together with its parent
        // window. After a normal close both signals fire, so onClosed has to bear being called
        // twice.
        QObject::connect(dlg, &QObject::destroyed, [onClosed] { onClosed(); });
        // open() returns at once, so true means that the dialog is shown, not that the user has
        // answered.
        dlg->open();
        return true;
    };
    AppUpdater::onUpToDate = [](const QString& text) { Toast::success(text); };
    if (auto reason = AppUpdater::takeFailureMarker()) Toast::error(AppUpdater::failurePrefix() + *reason);
    AppUpdater::instance().start();
}
