/*
 * Builds bottom sheets, confirmations and one-field prompts, and opens each as a modal route of
 * the Navigator found from the caller's context. The open functions build a panel, hand it over
 * with a placement function and return the route, which the panel's own controls later close with
 * a value. The coroutine versions keep the route's shared state, wait for the close and turn the
 * value into their result. Callbacks hold guarded pointers to navigator and route, since either
 * may be gone when they run.
 */
#include "ui/sheets.h"

#include "core/i18n.h"
#include "ui/glyph.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kSheetMaxWidth = 640;
constexpr int kStrip = 48;

QLabel* plainLabel(const QString& text, const QString& name, const DsTextStyle& style, QWidget* parent) {
    QLabel* l = ds::plainLabel(text, style, true, parent);
    l->setObjectName(name);
    return l;
}

// The theme's drag handle (40 x 5 in the line colour), centred in its strip.
class HandleStrip : public QWidget {
public:
    HandleStrip(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
        setObjectName(QStringLiteral("sheetHandle"));
        setFixedHeight(kStrip);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawRoundedRect(QRectF((width() - 40) / 2.0, (height() - 5) / 2.0, 40, 5), 2.5, 2.5);
    }

private:
    QColor color_;
};

// The bar of the animated handle.
class HandleBar : public QWidget {
public:
    HandleBar(QColor color, QWidget* parent = nullptr) : QWidget(parent), color_(color) {
        setObjectName(QStringLiteral("sheetHandleBar"));
        setFixedSize(40, 5);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawRoundedRect(rect(), 3, 3);
    }

private:
    QColor color_;
};

// A round button holding the rounded close icon.
class RoundClose : public QAbstractButton {
public:
    RoundClose(QColor fill, QColor icon, QWidget* parent) : QAbstractButton(parent), fill_(fill), icon_(icon) {
        setObjectName(QStringLiteral("sheetClose"));
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("close"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The only sign of a press: darker(115) divides the colour's brightness by 1.15.
        p.setBrush(isDown() ? fill_.darker(115) : fill_);
        p.drawEllipse(rect());
        glyph::paintIcon(p, rect(), glyph::icons::close, 22, icon_);
    }

private:
    QColor fill_, icon_;
};

// The surface of a sheet: top corners rounded, dragged down far enough it closes.
class SheetPanel : public QWidget {
public:
    SheetPanel(QColor bg, QWidget* parent = nullptr) : QWidget(parent), bg_(bg) {
        setObjectName(QStringLiteral("sheet"));
        Messenger::keepClear(this);
    }
    QWidget* column = nullptr;
    // The pinned action row under the scrolling body; hidden while the content pins none.
    QWidget* footer = nullptr;
    int stripHeight = 0;
    // Set by openSheet once the route exists; until then a drag closes nothing.
    std::function<void()> dismiss;

    // Wrapped text makes the height depend on the width, so a layout that supports it is asked for
    // exactly this width; the size hint serves for the rest.
    static int heightOf(const QWidget* w, int width) {
        QLayout* l = w->layout();
        return l && l->hasHeightForWidth() ? l->totalHeightForWidth(width) : w->sizeHint().height();
    }
    // The height the sheet would like at width w, before openSheet caps it. The column is measured
    // rather than the scroll area around it, so a short sheet fits its content without scrolling.
    // A strip of 48, a column of 300 and a footer of 60 give 408.
    int heightFor(int w) const {
        int h = stripHeight;
        if (column) h += heightOf(column, w);
        // isHidden() tells only whether the footer itself was hidden. isVisible() would also be
        // false while the panel is not on screen yet, and the footer would be left out of the
        // first placement.
        if (footer && !footer->isHidden()) h += heightOf(footer, w);
        return h;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = rect();
        // The rounded shape reaches 24 below the panel and is then clipped to it, which leaves the
        // bottom edge square. In a panel 300 tall the shape is 324 tall, and its lower corners
        // start to curve only at 300.
        path.addRoundedRect(r.adjusted(0, 0, 0, 24), 24, 24);
        p.fillPath(path.intersected([&] {
            QPainterPath clip;
            clip.addRect(r);
            return clip;
        }()),
                   bg_);
    }
    void mousePressEvent(QMouseEvent* e) override {
        pressY_ = e->globalPosition().y();
        // Accepted, so that the press does not travel on to the parent and the matching release
        // arrives here.
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const double dy = e->globalPosition().y() - pressY_;
        // The drag must exceed both 64 pixels and a quarter of the height: more than 100 for a
        // sheet 400 tall, more than 64 for one 200 tall. The call waits for the next turn of the
        // event loop, so the sheet is not closed from inside its own mouse handler, and it is
        // dropped if the panel is gone by then.
        if (pressY_ >= 0 && dy > std::max(64.0, height() / 4.0) && dismiss) QTimer::singleShot(0, this, dismiss);
        pressY_ = -1;
        e->accept();
    }

private:
    QColor bg_;
    double pressY_ = -1;
};

// The surface of a dialog.
class DialogPanel : public QWidget {
public:
    DialogPanel(QColor bg, QWidget* parent = nullptr) : QWidget(parent), bg_(bg) {
        setObjectName(QStringLiteral("dialog"));
        Messenger::keepClear(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(rect(), 24, 24);
        p.fillPath(path, bg_);
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }

private:
    QColor bg_;
};

// Leaves 40 on each side, within 280 to 560, but never exceeds the area. An area 1000 wide gives
// 560, 500 gives 420, 300 gives 280 and 250 gives 250. The height follows from that width, since
// wrapped text grows taller as the panel narrows.
QRect placeDialog(const QSize& area, QWidget* panel) {
    const int w = std::min(area.width(), std::clamp(area.width() - 80, 280, 560));
    const int h = std::min(area.height(), panel->hasHeightForWidth() ? panel->heightForWidth(w) : panel->sizeHint().height());
    return {(area.width() - w) / 2, (area.height() - h) / 2, w, h};
}

Qt::InputMethodHints hintsFor(sheets::KeyboardType k) {
    using K = sheets::KeyboardType;
    switch (k) {
    case K::Number: return Qt::ImhDigitsOnly;
    case K::Decimal: return Qt::ImhFormattedNumbersOnly;
    case K::Phone: return Qt::ImhDialableCharactersOnly;
    case K::Email: return Qt::ImhEmailCharactersOnly;
    case K::Url: return Qt::ImhUrlCharactersOnly;
    case K::Text: break;
    }
    return Qt::ImhNone;
}

// What a caller still has to fill or connect. The layout and the buttons belong to the panel,
// which has no parent until it is handed to openModal.
struct DialogParts {
    DialogPanel* panel;
    QVBoxLayout* body;  // between the title and the actions
    QPushButton* cancel;
    QPushButton* ok;
};

// Lays out the title, an empty body and the two buttons at the right. It connects nothing: the
// buttons need the route to close, and that exists only after the caller has opened the panel.
DialogParts buildDialog(const AppTokens& t, const QString& title, const QString& okText) {
    auto* panel = new DialogPanel(t.surface);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(16);
    v->addWidget(plainLabel(title, QStringLiteral("dialogTitle"), DsType::title(t.text, 20), panel));
    auto* body = new QVBoxLayout;
    body->setSpacing(8);
    v->addLayout(body);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto* cancel = new QPushButton(i18n::t(QStringLiteral("cancel")), panel);
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    cancel->setProperty("text-button", true);
    cancel->setFlat(true);
    auto* ok = new QPushButton(okText, panel);
    ok->setObjectName(QStringLiteral("dialogOk"));
    // Neither button acts as a default for Enter; the prompt's field handles that key itself.
    ok->setDefault(false);
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    actions->addWidget(cancel);
    actions->addWidget(ok);
    v->addSpacing(8);
    v->addLayout(actions);
    return {panel, body, cancel, ok};
}

Navigator* navigatorFor(QWidget* context, const char* what) {
    Navigator* nav = Navigator::of(context);
    if (!nav) qDebug() << what << "opened without a navigator: nothing shown";
    return nav;
}

} // namespace

namespace sheets {

// Nine sixteenths of the height in whole pixels, rounded down: 800 gives 450 and 1000 gives 562.
int maxSheetHeight(const QSize& area) { return area.height() * 9 / 16; }

// Returns null without calling content when the context has no navigator. Otherwise the sheet is
// opened empty and filled afterwards, because the builder receives the panel as its context and
// may look up the route or pin actions from there.
Route* openSheet(QWidget* context, ContentBuilder content, SheetOpts opts) {
    Navigator* nav = navigatorFor(context, "sheet");
    if (!nav) return nullptr;
    const AppTokens& t = tk(context);

    auto* panel = new SheetPanel(t.surface);
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (opts.handleAnim) {
        auto* strip = new QWidget(panel);
        strip->setObjectName(QStringLiteral("sheetHandleAnim"));
        strip->setFixedHeight(kStrip);
        auto* sl = new QHBoxLayout(strip);
        sl->setContentsMargins(0, 0, 0, 0);
        KfOptions ko;
        ko.period = opts.handleAnim->period;
        auto* kf = new Kf(*opts.handleAnim, new HandleBar(t.line), ko, strip);
        kf->setObjectName(QStringLiteral("sheetHandleKf"));
        sl->addWidget(kf, 0, Qt::AlignCenter);
        outer->addWidget(strip);
    } else {
        outer->addWidget(new HandleStrip(t.line, panel));
    }
    // Both kinds of handle are this tall. The strip lies outside the column, so heightFor has to
    // add it separately.
    panel->stripHeight = kStrip;

    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("sheetScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The column takes the viewport's width, so its text wraps to the sheet and only vertical
    // scrolling is left.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("sheetColumn"));
    column->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // No on-screen keyboard on the desktop: the keyboard inset below the column is 0.

    if (opts.title) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(16, 0, 12, 4);
        row->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(0, 8, 0, 0);
        texts->setSpacing(0);
        texts->addWidget(plainLabel(*opts.title, QStringLiteral("sheetTitle"),
                                    DsType::text(22, {.color = t.text, .spacing = -0.2, .weight = 700}), column));
        if (opts.subtitle) {
            texts->addSpacing(2);
            texts->addWidget(plainLabel(*opts.subtitle, QStringLiteral("sheetSubtitle"),
                                        DsType::text(14, {.color = t.muted}), column));
        }
        row->addLayout(texts, 1);
        auto* close = new RoundClose(t.surface2, t.text, column);
        QPointer<SheetPanel> pp(panel);
        // maybePop is not told which route to close, so the button acts only while this sheet is
        // on top; otherwise it could close something opened above it.
        QObject::connect(close, &QAbstractButton::clicked, column, [pp] {
            if (!pp) return;
            if (Navigator* n = Navigator::of(pp))
                if (Route* r = n->routeOf(pp); r && r == n->top()) n->maybePop();
        });
        row->addWidget(close, 0, Qt::AlignTop);
        col->addLayout(row);
    } else if (opts.subtitle) {
        // Without a title there is no heading row and so no close button; the subtitle brings its
        // own side margins.
        auto* sub = plainLabel(*opts.subtitle, QStringLiteral("sheetSubtitle"), DsType::text(14, {.color = t.muted}),
                               column);
        sub->setContentsMargins(16, 0, 16, 8);
        col->addWidget(sub);
    }

    auto* slot = new QWidget(column);
    slot->setObjectName(QStringLiteral("sheetContent"));
    auto* sl = new QVBoxLayout(slot);
    sl->setContentsMargins(16, 10, 16, 20);
    sl->setSpacing(0);
    col->addWidget(slot, 1);
    scroll->setWidget(column);
    // setWidget turns the column's own fill on; the sheet's surface shows through instead.
    column->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    panel->column = column;
    auto* footer = new QWidget(panel);
    footer->setObjectName(QStringLiteral("sheetActions"));
    auto* fl = new QVBoxLayout(footer);
    fl->setContentsMargins(16, 8, 16, 16);
    fl->setSpacing(0);
    // Hidden until pinActions fills it, so that its 24 pixels of vertical margin do not count in
    // the height of a sheet without actions.
    footer->hide();
    outer->addWidget(footer);
    panel->footer = footer;

    ModalOpts mo;
    mo.name = QStringLiteral("sheet");
    mo.barrier = t.scrim;
    mo.dismissible = true;
    // Centred and resting on the bottom edge. In an area of 1000 by 800, a sheet that wants 600
    // gets 640 by 450 at x 180, y 350, and its body scrolls. The cast relies on p being the
    // SheetPanel opened below.
    mo.place = [](const QSize& area, QWidget* p) {
        auto* sp = static_cast<SheetPanel*>(p);
        const int w = std::min(area.width(), kSheetMaxWidth);
        const int h = std::min(sp->heightFor(w), maxSheetHeight(area));
        return QRect((area.width() - w) / 2, area.height() - h, w, h);
    };
    Route* r = nav->openModal(panel, std::move(mo));
    QPointer<Navigator> np(nav);
    QPointer<Route> rp(r);
    panel->dismiss = [np, rp] {
        // The drag's call comes a turn late, when the route may already have closed some other
        // way, and the route may also refuse to be popped. The empty value reads as dismissed.
        if (np && rp && rp->isOpen() && rp->mayPop()) np->close(rp, {});
    };
    // Built with the sheet's own context, so it finds this navigator and route.
    if (content)
        if (QWidget* c = content(panel)) sl->addWidget(c);
    // The content changed the panel's height: place it again.
    nav->relayout();
    // Measures once more after the events the new content has queued, since its size hints can
    // still change while those are handled.
    QTimer::singleShot(0, nav, [np] {
        if (np) np->relayout();
    });
    return r;
}

// Takes any widget inside the sheet, as it climbs the parents to find the panel. With a null row,
// or outside a sheet, it does nothing and the row stays with the caller. A further call adds its
// row below the earlier ones.
void pinActions(QWidget* sheet, QWidget* row) {
    if (!row) return;
    SheetPanel* panel = nullptr;
    // SheetPanel has no Q_OBJECT, so qobject_cast could not pick it out.
    for (QWidget* w = sheet; w && !panel; w = w->parentWidget()) panel = dynamic_cast<SheetPanel*>(w);
    if (!panel || !panel->footer) return;
    panel->footer->layout()->addWidget(row);
    row->show();
    // Shown before the new placement, because heightFor skips a hidden footer.
    panel->footer->show();
    if (Navigator* n = Navigator::of(panel)) n->relayout();
}

// An invalid value means that no sheet opened or that it was closed without a result.
QCoro::Task<QVariant> showSheetValue(QWidget* context, ContentBuilder content, SheetOpts opts) {
    Route* r = openSheet(context, std::move(content), std::move(opts));
    if (!r) co_return QVariant();
    // Shared ownership keeps the value readable after the wait, even if the route itself is gone
    // by then.
    std::shared_ptr<RouteState> st = r->state();
    RouteAwaiter closed{st.get()};
    co_await closed;
    co_return st->value;
}

// Closes with false from Cancel and true from OK; the caller can also use the returned route
// directly. It is null when there is no navigator.
Route* openConfirm(QWidget* context, const QString& title, const ConfirmOpts& opts) {
    Navigator* nav = navigatorFor(context, "confirmation");
    if (!nav) return nullptr;
    const AppTokens& t = tk(context);
    DialogParts d = buildDialog(t, title, opts.okText.value_or(QStringLiteral("OK")));
    if (opts.message) {
        QLabel* message = plainLabel(*opts.message, QStringLiteral("dialogMessage"),
                                     DsType::text(15, {.color = t.muted, .height = 1.4}), d.panel);
        if (opts.selectableMessage) message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        d.body->addWidget(message);
    }
    if (opts.cancelText) d.cancel->setText(*opts.cancelText);
    if (opts.danger) {
        const QColor red = theme::modeDanger.color();
        // Written with its alpha as #AARRGGBB, a form that Qt style sheets read.
        d.ok->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }").arg(red.name(QColor::HexArgb)));
        d.ok->setProperty("danger", true);
    }
    ModalOpts mo;
    mo.name = QStringLiteral("confirm");
    mo.barrier = t.scrim;
    mo.place = placeDialog;
    Route* r = nav->openModal(d.panel, std::move(mo));
    QPointer<Navigator> np(nav);
    QPointer<Route> rp(r);
    QObject::connect(d.cancel, &QPushButton::clicked, d.panel, [np, rp] {
        if (np && rp) np->close(rp, false);
    });
    QObject::connect(d.ok, &QPushButton::clicked, d.panel, [np, rp] {
        if (np && rp) np->close(rp, true);
    });
    return r;
}

QCoro::Task<bool> confirmDialog(QWidget* context, QString title, ConfirmOpts opts) {
    Route* r = openConfirm(context, title, opts);
    if (!r) co_return false;
    std::shared_ptr<RouteState> st = r->state();
    RouteAwaiter closed{st.get()};
    co_await closed;
    // The value may also be empty or of another type if the route was closed some other way, so
    // the type is checked before the content.
    const QVariant v = st->value;
    // Only the confirming button closes with true; everything else is false.
    co_return v.typeId() == QMetaType::Bool && v.toBool();
}

// Saving closes with the field's text exactly as typed, untrimmed and possibly empty, while Cancel
// closes with an empty variant. promptDialog tells the two apart by type.
Route* openPrompt(QWidget* context, const QString& label, const QString& title, const PromptOpts& opts) {
    Navigator* nav = navigatorFor(context, "prompt");
    if (!nav) return nullptr;
    const AppTokens& t = tk(context);
    DialogParts d = buildDialog(t, title, i18n::t(QStringLiteral("save")));
    auto* lab = plainLabel(label, QStringLiteral("promptLabel"), DsType::text(13, {.color = t.accentStrong, .weight = 600}),
                           d.panel);
    auto* field = new QLineEdit(opts.initial, d.panel);
    field->setObjectName(QStringLiteral("promptField"));
    field->setInputMethodHints(hintsFor(opts.keyboardType));
    field->setAccessibleName(label);
    d.body->addWidget(lab);
    d.body->addWidget(field);
    ModalOpts mo;
    mo.name = QStringLiteral("prompt");
    mo.barrier = t.scrim;
    mo.place = placeDialog;
    Route* r = nav->openModal(d.panel, std::move(mo));
    QPointer<Navigator> np(nav);
    QPointer<Route> rp(r);
    QObject::connect(d.cancel, &QPushButton::clicked, d.panel, [np, rp] {
        if (np && rp) np->close(rp, {});
    });
    // The bare field pointer holds because both connections below end with the panel, and the
    // field is the panel's child.
    auto save = [np, rp, field] {
        if (np && rp) np->close(rp, field->text());
    };
    QObject::connect(d.ok, &QPushButton::clicked, d.panel, save);
    QObject::connect(field, &QLineEdit::returnPressed, d.panel, save);
    // Focused after opening, when the panel has been handed to the navigator, so that typing can
    // start at once.
    field->setFocus();
    return r;
}

QCoro::Task<std::optional<QString>> promptDialog(QWidget* context, QString label, QString title, PromptOpts opts) {
    Route* r = openPrompt(context, label, title, opts);
    if (!r) co_return std::nullopt;
    std::shared_ptr<RouteState> st = r->state();
    RouteAwaiter closed{st.get()};
    co_await closed;
    const QVariant v = st->value;
    // None means cancelled or closed without text. A field saved empty still carries a string and
    // comes back as an empty one.
    if (v.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return v.toString();
}

} // namespace sheets
