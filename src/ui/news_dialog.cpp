/*
 * Builds and paints a modal news dialog that lies over its parent's window, and connects it to the
 * news watcher. install() stores a coroutine in NewsWatcher::showDialog; it opens one dialog for
 * the whole list of items and finishes when that dialog is closed or destroyed. The constructor
 * creates the widgets once from the items, which are not kept afterwards. The dialog itself paints
 * the scrim, the card paints its own shadow and surface, and a press beyond the card or a click on
 * the button ends the dialog.
 */
#include "ui/news_dialog.h"

#include "core/i18n.h"
#include "core/news.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <qcoro/qcorosignal.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A missing key, or a value that asStr gives no string for, becomes an empty string, so the
// callers need no check of their own.
QString textOf(const Json& item, const char* key) {
    auto it = item.find(key);
    if (it == item.end()) return {};
    return json::asStr(*it).value_or(QString());
}

// The rounded card on the surface colour.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The card is drawn 8 px inside the widget on each side, which leaves a strip where the shadow
    // can show. The layout margins of 8 and the extra 16 in the card's fixed width, both set in
    // the dialog's constructor, answer to this inset, so the three have to change together.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTokens& t = tk(this);
        theme::paintShadows(p, QRectF(rect()).adjusted(8, 8, -8, -8), 24, t.raisedShadow);
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(8, 8, -8, -8), 24, 24);
    }
};

// A 40 × 40 tinted box with an outlined bell.
class BellBox : public QWidget {
public:
    explicit BellBox(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = tk(this).accent;
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(accent, 0.12));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        // The bell in a 22-px box at the centre.
        p.translate(9, 9);
        // The path below is in units of a 24 × 24 grid. The offset of 9 is (40 - 22) / 2, and the
        // scale also applies to the pen, so its 1.8 comes out about 1.65 px wide.
        const qreal s = 22.0 / 24.0;
        p.scale(s, s);
        QPen pen(accent, 1.8);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        // The tint brush of the box is still set here; without this line the bell would be filled
        // with it and not just outlined.
        p.setBrush(Qt::NoBrush);
        QPainterPath bell;
        bell.moveTo(6, 16.5);
        bell.lineTo(6, 11);
        bell.cubicTo(6, 7.7, 8.4, 5.2, 12, 5.2);
        bell.cubicTo(15.6, 5.2, 18, 7.7, 18, 11);
        bell.lineTo(18, 16.5);
        bell.lineTo(19.5, 18);
        bell.lineTo(4.5, 18);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawLine(QPointF(12, 3), QPointF(12, 5.2));
        QPainterPath clapper;
        clapper.moveTo(10, 20);
        clapper.cubicTo(10, 21.6, 14, 21.6, 14, 20);
        p.drawPath(clapper);
    }
};

// Plain text shows tags in a news item as characters and does not format them. Wrapping makes the
// label's height depend on its width, which the scroll height in the constructor is worked out
// from.
QLabel* plainLabel(const QString& text, const DsTextStyle& style, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    style.applyTo(l);
    return l;
}

} // namespace

NewsDialog::NewsDialog(QList<Json> items, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("newsDialog"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    // Takes the parent window's area so that the painted scrim covers it; without a parent a fixed
    // size is used.
    if (QWidget* top = parent ? parent->window() : nullptr) setGeometry(top->geometry());
    else resize(640, 560);

    const AppTokens& t = tk(parent);
    const bool single = items.size() == 1;

    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    card_ = new Card(this);
    card_->setObjectName(QStringLiteral("newsCard"));
    // The content column is 440 wide where the window allows it.
    const int avail = parent ? parent->window()->width() - 32 : 640;
    // Takes off 48 for the two side paddings of 24 and 16 for the shadow strips. A window 1000
    // wide gives 968 - 64 = 904, held to 440, and a card of 504; one 400 wide gives 368 - 64 = 304
    // and a card of 368.
    const int contentW = std::clamp(avail - 48 - 16, 200, 440);
    card_->setFixedWidth(contentW + 48 + 16);
    outer->addWidget(card_, 0, Qt::AlignCenter);

    auto* col = new QVBoxLayout(card_);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(24, 22, 24, 0);
    head->setSpacing(12);
    head->addWidget(new BellBox(card_), 0, Qt::AlignTop);
    // A lone item lends its title to the heading, and the loop below then adds no item title, so
    // it is not shown twice. Several items, or none, get the general heading.
    title_ = plainLabel(single ? textOf(items.first(), "title") : i18n::tx(QStringLiteral("Yangiliklar"), QStringLiteral("Новости")),
                        DsType::text(19, {.color = t.text, .weight = 700}), card_);
    title_->setObjectName(QStringLiteral("newsTitle"));
    head->addWidget(title_, 1);
    col->addLayout(head);

    auto* scroll = new QScrollArea(card_);
    scroll->setObjectName(QStringLiteral("newsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rules name both objects, so they do not spread to the labels inside; the transparent
    // backgrounds let the card's surface show through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#newsScroll, QWidget#newsContent { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("newsContent"));
    content->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(24, 20, 24, 4);
    list->setSpacing(0);
    list->setAlignment(Qt::AlignTop);
    for (const Json& item : items) {
        if (!single) {
            auto* it = plainLabel(textOf(item, "title"), DsType::text(16, {.color = t.text, .weight = 700}), content);
            it->setObjectName(QStringLiteral("newsItemTitle"));
            it->setContentsMargins(0, 10, 0, 4);
            list->addWidget(it);
        }
        // A body of nothing but spaces adds no label, so it leaves no gap in the list.
        const QString body = textOf(item, "body").trimmed();
        if (!body.isEmpty()) {
            auto* b = plainLabel(body, DsType::text(15, {.color = t.text, .height = 1.4, .weight = 400}), content);
            b->setObjectName(QStringLiteral("newsItemBody"));
            list->addWidget(b);
        }
    }
    scroll->setWidget(content);
    // As high as the items, at most 360 of them before it scrolls.
    content->setFixedWidth(contentW + 48);
    list->activate();
    // With no wrapped label in the layout heightForWidth gives -1, and the size hint is used. The
    // cap is 384: the 360 plus the layout's top and bottom margins of 20 and 4. A height of 300 is
    // taken as it is, while 500 becomes 384 and scrolls.
    const int contentH = content->heightForWidth(contentW + 48);
    scroll->setFixedHeight(std::min(contentH > 0 ? contentH : content->sizeHint().height(), 360 + 24));
    col->addWidget(scroll);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(20, 4, 20, 20);
    ok_ = new QPushButton(i18n::tx(QStringLiteral("Tushunarli"), QStringLiteral("Понятно")), card_);
    ok_->setObjectName(QStringLiteral("newsOk"));
    ok_->setMinimumHeight(48);
    ok_->setCursor(Qt::PointingHandCursor);
    DsType::text(15, {.color = t.onAccent, .weight = 700}).applyTo(ok_);
    ok_->setStyleSheet(QStringLiteral("QPushButton#newsOk { background: %1; color: %2; border: none; border-radius: 14px; padding: 0 18px; }")
                           .arg(t.accent.name(QColor::HexArgb), t.onAccent.name(QColor::HexArgb)));
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(ok_);
    col->addLayout(actions);
}

QString NewsDialog::titleText() const { return title_->text(); }

void NewsDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tk(this).scrim);
}

// The card's geometry and the event position are both in the dialog's coordinates. That geometry
// includes the shadow strip, so a press there does not close the dialog.
void NewsDialog::mousePressEvent(QMouseEvent* e) {
    // Outside the card closes, like a tap on the scrim.
    if (!card_->geometry().contains(e->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(e);
}

namespace news_dialog {

namespace {
// Told once the dialog is over, however it ended.
class Closed : public QObject {
    Q_OBJECT
signals:
    void done();
};
} // namespace

void install() {
    NewsWatcher::showDialog = [](QList<Json> items) -> QCoro::Task<void> {
        QPointer<Navigator> nav = toast::navigatorKey().currentState();
        // Without a navigator there is no window to lie over, so the coroutine ends at once and
        // the items are not shown.
        if (!nav) co_return;
        auto* dlg = new NewsDialog(std::move(items), nav->window());
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        // Ends on close and also when the window goes away with the dialog.
        Closed closed;
        QObject::connect(dlg, &QDialog::finished, &closed, &Closed::done);
        QObject::connect(dlg, &QObject::destroyed, &closed, &Closed::done);
        // open() returns at once, and the relay lives in the coroutine's frame, so it is still
        // there when the dialog goes. The dialog deletes itself on close, so dlg must not be used
        // after the wait.
        dlg->open();
        co_await qCoro(&closed, &Closed::done);
    };
}

} // namespace news_dialog

#include "news_dialog.moc"
