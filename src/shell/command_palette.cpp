#include "shell/command_palette.h"

#include "core/async.h"
#include "core/i18n.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace command_palette {
namespace {
bool open_ = false;
int opened_ = 0;

QCoro::Task<void> run(QWidget* context) {
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return;
    open_ = true;
    ++opened_;
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("commandPalette"));
    panel->setAutoFillBackground(true);
    panel->setMinimumSize(560, 140);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(24, 20, 24, 20);
    auto* title = new QLabel(i18n::tx(QStringLiteral("Buyruqlar"), QStringLiteral("Команды")), panel);
    title->setTextFormat(Qt::PlainText);
    DsType::title(tk().text).applyTo(title);
    col->addWidget(title);
    auto* note = new QLabel(i18n::tx(QStringLiteral("Bo'limlar bo'yicha qidiruv shu yerda bo'ladi"),
                                     QStringLiteral("Здесь будет поиск по разделам")), panel);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    DsType::text(14, {.color = tk().muted}).applyTo(note);
    col->addWidget(note);
    ModalOpts opts;
    opts.name = QStringLiteral("commandPalette");
    opts.barrier = tk().scrim;
    Route* r = nav->openModal(panel, std::move(opts));
    std::shared_ptr<RouteState> st = r->state();
    co_await RouteAwaiter{st.get()};
    open_ = false;
}
} // namespace

void showCommandPalette(QWidget* context) {
    if (open_) return;
    async::detach(run(context), QStringLiteral("command palette"));
}
bool isOpen() { return open_; }
int openedCount() { return opened_; }
void reset() {
    open_ = false;
    opened_ = 0;
}
} // namespace command_palette
