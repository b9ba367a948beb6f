#include "shell/pending_page.h"

#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/net.h"
#include "core/offline.h"
#include "ui/anim/kf.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/sheets.h"
#include "ui/toast.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

using namespace std::chrono_literals;

namespace pending_page {

namespace {
// Counts the pages alive rather than holding a plain flag, so that a page
// going away never clears the mark of another one still open.
int& openFlag() {
    static int open = 0;
    return open;
}
bool needsPerson(const QString& status) {
    return status == QLatin1String("failed") || status == QLatin1String("unsure");
}
} // namespace

bool pageOpen() { return openFlag() > 0; }

QCoro::Task<void> openPendingOps(QWidget* context) {
    if (pageOpen()) co_return;
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return;
    auto* page = new PendingOpsPage;
    const QString name = QStringLiteral("pendingOps");
    co_await nav->push(page, name);
}

QString kindName(const QString& kind) {
    struct Kind {
        const char* key;
        const char* uz;
        const char* ru;
    };
    static const Kind kinds[] = {
        {"sale", "Savdo", "Продажа"},       {"debt", "Qarz", "Долг"},       {"payment", "To'lov", "Оплата"},
        {"customer", "Mijoz", "Клиент"},    {"expense", "Xarajat", "Расход"}, {"intake", "Kirim", "Приход"},
        {"return", "Qaytarish", "Возврат"},
    };
    for (const Kind& k : kinds)
        if (kind == QLatin1String(k.key)) return i18n::tx(QString::fromUtf8(k.uz), QString::fromUtf8(k.ru));
    return kind;
}

QString glyph(const QString& kind) {
    static const QHash<QString, QString> glyphs{
        {QStringLiteral("sale"), QStringLiteral("cart")},         {QStringLiteral("debt"), QStringLiteral("note")},
        {QStringLiteral("payment"), QStringLiteral("banknote")},  {QStringLiteral("customer"), QStringLiteral("person")},
        {QStringLiteral("expense"), QStringLiteral("wallet")},    {QStringLiteral("intake"), QStringLiteral("arrowDown")},
        {QStringLiteral("return"), QStringLiteral("undo")},
    };
    return glyphs.value(kind, QStringLiteral("clock"));
}

StatusLook statusOf(const QString& status) {
    if (status == QLatin1String("sending"))
        return {i18n::tx(QStringLiteral("Yuborilmoqda"), QStringLiteral("Отправляется")), QStringLiteral("accent")};
    if (status == QLatin1String("failed"))
        return {i18n::tx(QStringLiteral("Xato"), QStringLiteral("Ошибка")), QStringLiteral("bad")};
    if (status == QLatin1String("unsure"))
        return {i18n::tx(QStringLiteral("Noaniq"), QStringLiteral("Не ясно")), QStringLiteral("warn")};
    return {i18n::tx(QStringLiteral("Kutmoqda"), QStringLiteral("Ожидает")), QStringLiteral("accent")};
}

QString when(int64_t atMs) {
    return QDateTime::fromMSecsSinceEpoch(atMs).toLocalTime().toString(QStringLiteral("dd.MM HH:mm"));
}

StripLook stripLook(bool offline, bool syncing, int waiting, int problems) {
    StripLook s;
    s.tone = offline ? QStringLiteral("bad") : problems == 0 ? QStringLiteral("ok") : QStringLiteral("warn");
    s.icon = offline ? QStringLiteral("wifi_off") : QStringLiteral("wifi");
    s.fading = offline;
    s.title = offline ? i18n::tx(QStringLiteral("Internet yo'q"), QStringLiteral("Нет интернета"))
                      : i18n::tx(QStringLiteral("Internet bor"), QStringLiteral("Интернет есть"));
    s.counts = i18n::tx(QStringLiteral("Kutmoqda: "), QStringLiteral("Ожидает: ")) + QString::number(waiting) +
               QStringLiteral(" · ") + i18n::tx(QStringLiteral("Xato / noaniq: "), QStringLiteral("Ошибки: ")) +
               QString::number(problems);
    s.sendEnabled = waiting >= 1 && !syncing;
    s.spinner = syncing;
    s.sendOpacity = s.sendEnabled || syncing ? 1.0 : 0.5;
    return s;
}

std::optional<QString> ageBannerTitle(double ageDays) {
    if (!(ageDays >= 3.0)) return std::nullopt;
    const QString d = QString::number(static_cast<long long>(std::floor(ageDays)));
    return i18n::tx(d + QStringLiteral(" kundan beri yuborilmagan amallar bor"),
                    QStringLiteral("Есть операции, не отправленные ") + d + QStringLiteral(" дн."));
}

OpView OpView::of(const Json& op) {
    auto text = [&](const char* key) { return json::asStr(op.value(key, Json())); };
    OpView v;
    v.id = text("id").value_or(QString());
    v.kind = text("kind").value_or(QString());
    v.status = text("status").value_or(QStringLiteral("pending"));
    v.label = text("label");
    const auto amount = json::asNum(op.value("amount", Json()));
    v.amount = amount ? amount->get<double>() : 0;
    v.at = json::asInt(op.value("at", Json())).value_or(0);
    v.error = text("error").value_or(QString());
    v.code = text("code").value_or(QString());
    return v;
}

std::vector<Note> notesOf(const OpView& op) {
    std::vector<Note> notes;
    if (op.status == QLatin1String("unsure") && op.error.isEmpty())
        notes.push_back({i18n::tx(QStringLiteral("Javob kelmadi — server qabul qilgan bo'lishi mumkin. Tekshirib, qayta "
                                                 "yuboring yoki o'chiring."),
                                  QStringLiteral("Ответ не пришёл — сервер мог принять. Проверьте и отправьте снова или "
                                                 "удалите.")),
                         QStringLiteral("warn")});
    if (!op.error.isEmpty())
        notes.push_back({op.error, op.status == QLatin1String("failed") ? QStringLiteral("bad") : QStringLiteral("warn")});
    return notes;
}

QStringList actionsOf(const OpView& op) {
    if (!needsPerson(op.status)) return {};
    QStringList out{QStringLiteral("retry")};
    if (op.kind == QLatin1String("sale") && op.code == QLatin1String("insufficient_stock"))
        out << QStringLiteral("sellAnyway");
    if (op.kind == QLatin1String("debt") || op.kind == QLatin1String("payment") || op.kind == QLatin1String("expense"))
        out << QStringLiteral("editAmount");
    out << QStringLiteral("delete");
    return out;
}

std::optional<double> parseAmount(const QString& answer) {
    // Every white space, no-break spaces of pasted grouped figures too.
    static const QRegularExpression blanksAndCommas(QStringLiteral("[\\s,]"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    QString s = answer;
    s.remove(blanksAndCommas);
    if (!decimal.match(s).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0) return std::nullopt;
    return v;
}

bool bobs(const OpView& op, int position) { return position < kBobbingRows && needsPerson(op.status); }

} // namespace pending_page

using namespace pending_page;

namespace {

ToneColors toneOf(const QWidget* w, const QString& tone) { return tk(w).tone(tone); }

KfSpec pendingBobSpec() {
    KfSpec k;
    k.name = QStringLiteral("axBob");
    k.period = 3200ms;
    k.curve = anim::Curve::easeInOut();
    k.ty = anim::Track{{0, 0}, {0.5, -2}, {1, 0}};
    return k;
}

QWidget* noteBox(const Note& note, QWidget* parent) {
    const ToneColors c = toneOf(parent, note.tone);
    auto* text = ds::plainLabel(note.text, DsType::text(13, {.color = c.strong, .height = 1.4, .weight = 600}), true);
    text->setObjectName(QStringLiteral("pendingNoteText"));
    auto* box = new DsCard(text, parent);
    box->setObjectName(QStringLiteral("pendingNote"));
    box->setProperty("tone", note.tone);
    box->setRadius(14);
    box->setPadding(QMargins(12, 9, 12, 9));
    box->setColor(c.soft);
    return box;
}

// The leading tile: the kind's glyph on the status tone.
class PendingTile : public QWidget {
public:
    PendingTile(QString glyphName, QString tone, QWidget* parent)
        : QWidget(parent), glyph_(std::move(glyphName)), tone_(std::move(tone)) {
        setObjectName(QStringLiteral("pendingTile"));
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ToneColors c = tk(this).tone(tone_);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.soft);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        glyph::paintIcon(p, QRectF(rect()), glyph::glyphIcon(glyph_), 18, c.strong);
    }

private:
    QString glyph_, tone_;
};

QString rowSignature(const OpView& v, bool bob) {
    return QStringList{v.id, v.kind, v.status, v.label.value_or(QStringLiteral("\x01")), QString::number(v.amount, 'g', 17),
                       QString::number(v.at), v.error, v.code, bob ? QStringLiteral("b") : QString()}
        .join(QChar(0x1F));
}

} // namespace

// ---- PendingSendButton --------------------------------------------------------

PendingSendButton::PendingSendButton(QWidget* parent) : DsTappable(parent) {
    setObjectName(QStringLiteral("pendingSend"));
    setPressScale(0.97);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    spin_ = new anim::Loop(this, 900ms, [this](double t) {
        spinT_ = t;
        if (spinner_) update();
    }, false);
    setOnTap([] { async::detach(Outbox::sync(), QStringLiteral("outbox replay")); });
}

void PendingSendButton::setState(bool enabled, bool spinner) {
    enabled_ = enabled;
    spinner_ = spinner;
    spin_->setEnabled(spinner);
    setCursor(tapEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QFont PendingSendButton::labelFont() const { return DsType::text(14, {.weight = 700}).font; }

QSize PendingSendButton::sizeHint() const {
    const QString label = i18n::tx(QStringLiteral("Hozir yuborish"), QStringLiteral("Отправить"));
    return QSize(qCeil(QFontMetricsF(labelFont()).horizontalAdvance(label)) + 32, 44);
}

void PendingSendButton::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    applyPress(p);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(t.surface);
    p.drawRoundedRect(box, 14, 14);
    if (spinner_) {
        const QRectF s(box.center().x() - 9, box.center().y() - 9, 18, 18);
        p.setPen(QPen(t.text, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(s.adjusted(1.1, 1.1, -1.1, -1.1), int(-spinT_ * 360 * 16), 270 * 16);
        return;
    }
    p.setPen(t.text);
    p.setFont(labelFont());
    const QString label = i18n::tx(QStringLiteral("Hozir yuborish"), QStringLiteral("Отправить"));
    p.drawText(box, Qt::AlignCenter, QFontMetricsF(labelFont()).elidedText(label, Qt::ElideRight, box.width() - 16));
}

// ---- PendingStrip -------------------------------------------------------------

PendingStrip::PendingStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pendingStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 14, 14);
    row->setSpacing(12);
    icon_ = new DsIcon(QStringLiteral("wifi"), 22);
    fade_ = new Kf(Kfs::opacityPulse(QStringLiteral("axFade"), 2400ms, 0.55), icon_, {.enabled = false}, this);
    row->addWidget(fade_, 0, Qt::AlignVCenter);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    title_ = ds::plainLabel({}, DsType::text(14, {.weight = 800}), true, this);
    title_->setObjectName(QStringLiteral("pendingStripTitle"));
    counts_ = ds::plainLabel({}, DsType::text(13, {.weight = 600}), true, this);
    counts_->setObjectName(QStringLiteral("pendingStripCounts"));
    col->addWidget(title_);
    col->addWidget(counts_);
    row->addLayout(col, 1);
    send_ = new PendingSendButton(this);
    row->addWidget(send_, 0, Qt::AlignVCenter);
}

void PendingStrip::setLook(const StripLook& look) {
    look_ = look;
    const ToneColors c = toneOf(this, look.tone);
    icon_->setName(look.icon);
    icon_->setColor(c.strong);
    fade_->setLoopEnabled(look.fading);
    for (QLabel* l : {title_, counts_}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, c.strong);
        l->setPalette(pal);
    }
    title_->setText(look.title);
    counts_->setText(look.counts);
    send_->setState(look.sendEnabled, look.spinner);
    update();
}

void PendingStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(toneOf(this, look_.tone).soft);
    p.drawRoundedRect(QRectF(rect()), 18, 18);
}

// ---- PendingOpsPage -----------------------------------------------------------

namespace {
QWidget* pendingBody() {
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("pendingColumn"));
    auto* inner = new QWidget;
    auto* innerLay = new QVBoxLayout(inner);
    innerLay->setContentsMargins(0, 0, 0, 0);
    innerLay->addWidget(new Constrained(column, 860, inner));
    innerLay->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pendingScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    scroll->setWidget(inner);
    return scroll;
}
} // namespace

PendingOpsPage::PendingOpsPage(QWidget* parent)
    : SubPage({.title = i18n::tx(QStringLiteral("Kutilayotgan amallar"), QStringLiteral("Ожидающие операции")),
               .body = pendingBody()},
              parent) {
    setObjectName(QStringLiteral("pendingOpsPage"));
    ++pending_page::openFlag();
    auto* column = body()->findChild<QWidget*>(QStringLiteral("pendingColumn"));
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(16, 8, 16, 24);
    col->setSpacing(12);
    strip_ = new PendingStrip(column);
    col->addWidget(strip_);
    // The banner's own holder: it hides while there is no banner.
    auto* bannerHolder = new QWidget(column);
    bannerBox_ = new QVBoxLayout(bannerHolder);
    bannerBox_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(bannerHolder);
    auto* caption = new DsElidedText(
        i18n::tx(QStringLiteral("Navbat"), QStringLiteral("Очередь")).toUpper(),
        DsType::text(13, {.color = tk(this).muted, .spacing = 0.52, .weight = 700}), column);
    caption->setObjectName(QStringLiteral("pendingCaption"));
    caption_ = caption;
    col->addWidget(caption_);
    list_ = new QVBoxLayout;
    list_->setContentsMargins(0, 0, 0, 0);
    const QMargins room = theme::cardShadowRoom();
    list_->setSpacing(qMax(0, 8 - room.top() - room.bottom()));
    col->addLayout(list_);
    empty_ = new EmptyState(QStringLiteral("check"), i18n::tx(QStringLiteral("Hammasi yuborilgan"), QStringLiteral("Всё отправлено")),
                            i18n::tx(QStringLiteral("Internet uzilsa savdo, qarz, kirim va xarajatlar shu yerda navbatga turadi."),
                                     QStringLiteral("При обрыве связи продажи, долги, приход и расходы встают здесь в очередь.")),
                            nullptr, column);
    col->addWidget(empty_);

    connect(&Net::instance(), &Net::offlineChanged, this, [this] { rebuild(); });
    connect(&Outbox::instance(), &Outbox::changed, this, [this] { rebuild(); });
    connect(&Outbox::instance(), &Outbox::syncingChanged, this, [this] { rebuild(); });
    rebuild();
}

PendingOpsPage::~PendingOpsPage() { --pending_page::openFlag(); }

QList<QWidget*> PendingOpsPage::rows() const {
    QList<QWidget*> out;
    for (int i = 0; i < list_->count(); ++i)
        if (QWidget* w = list_->itemAt(i)->widget()) out << w;
    return out;
}

void PendingOpsPage::rebuild() {
    strip_->setLook(stripLook(Net::isOffline(), Outbox::syncing(), Outbox::waiting(), Outbox::problems()));

    const auto title = ageBannerTitle(Outbox::oldestDays());
    DsBanner* banner = nullptr;
    if (title) {
        banner = new DsBanner(*title, {.text = i18n::tx(QStringLiteral("Oflayn ma'lumot 7 kungacha saqlanadi — internetga ulaning."),
                                                        QStringLiteral("Офлайн-данные хранятся до 7 дней — подключитесь к интернету.")),
                                       .tone = QStringLiteral("bad")});
        banner->setObjectName(QStringLiteral("pendingAgeBanner"));
    }
    ds::setBanners(bannerBox_, {banner});

    std::vector<Json> ops = Outbox::ops();
    std::reverse(ops.begin(), ops.end());
    caption_->setVisible(!ops.empty());
    empty_->setVisible(ops.empty());

    while (QLayoutItem* item = list_->takeAt(0)) delete item;
    QHash<QString, QPointer<QWidget>> kept;
    for (int i = 0; i < int(ops.size()); ++i) {
        const OpView v = OpView::of(ops[size_t(i)]);
        const QString sig = rowSignature(v, bobs(v, i));
        QPointer<QWidget> row = rowsBySig_.take(sig);
        if (!row || kept.contains(sig)) row = makeRow(ops[size_t(i)], i);
        kept.insert(sig, row);
        list_->addWidget(row);
        row->show();
    }
    // A row may be gone while one of its buttons is still in its tap handler.
    for (const QPointer<QWidget>& old : std::as_const(rowsBySig_))
        if (old) {
            old->hide();
            old->deleteLater();
        }
    rowsBySig_ = std::move(kept);
}

QWidget* PendingOpsPage::makeRow(const Json& op, int position) {
    const OpView v = OpView::of(op);
    const StatusLook status = statusOf(v.status);
    const AppTokens& t = tk(this);

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    QWidget* tile = new PendingTile(pending_page::glyph(v.kind), status.tone, content);
    if (bobs(v, position)) tile = new Kf(pendingBobSpec(), tile, {}, content);
    top->addWidget(tile, 0, Qt::AlignTop);

    auto* mid = new QVBoxLayout;
    mid->setSpacing(4);
    auto* titleText = new DsElidedText(v.title(), DsType::text(14, {.color = t.text, .weight = 700}), content);
    titleText->setObjectName(QStringLiteral("pendingTitle"));
    mid->addWidget(titleText);
    auto* kindLine = new QHBoxLayout;
    kindLine->setSpacing(8);
    auto* kind = new DsElidedText(kindName(v.kind), DsType::text(13, {.color = t.muted}), content);
    kind->setObjectName(QStringLiteral("pendingKind"));
    kindLine->addWidget(kind, 0);
    auto* badge = new DsBadge(status.name, status.tone, std::nullopt, 20, content);
    badge->setObjectName(QStringLiteral("pendingStatus"));
    kindLine->addWidget(badge, 0, Qt::AlignVCenter);
    kindLine->addStretch(1);
    mid->addLayout(kindLine);
    top->addLayout(mid, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    if (v.amount > 0) {
        auto* amount = ds::plainLabel(i18n::fmt(v.amount), DsType::text(14, {.color = t.text, .weight = 800}), false, content);
        amount->setObjectName(QStringLiteral("pendingAmount"));
        amount->setAlignment(Qt::AlignRight);
        right->addWidget(amount, 0, Qt::AlignRight);
    }
    auto* time = ds::plainLabel(when(v.at), DsType::text(13, {.color = t.muted}), false, content);
    time->setObjectName(QStringLiteral("pendingWhen"));
    right->addWidget(time, 0, Qt::AlignRight);
    right->addStretch(1);
    top->addLayout(right);
    col->addLayout(top);

    for (const Note& n : notesOf(v)) col->addWidget(noteBox(n, content));

    const QStringList actions = actionsOf(v);
    if (!actions.isEmpty()) {
        auto* buttons = new QWidget(content);
        buttons->setObjectName(QStringLiteral("pendingActions"));
        auto* flow = new FlowLayout(nullptr, 8);
        buttons->setLayout(flow);
        QPointer<PendingOpsPage> self(this);
        for (const QString& a : actions) {
            DsButton* b = nullptr;
            if (a == QLatin1String("retry")) {
                b = new DsButton(i18n::tx(QStringLiteral("Qayta yuborish"), QStringLiteral("Отправить снова")),
                                 [self, op] { if (self) self->run(self->_retry(op), QStringLiteral("retry")); },
                                 DsButtonKind::secondary);
                b->setIcon(QStringLiteral("refresh"));
            } else if (a == QLatin1String("sellAnyway")) {
                b = new DsButton(i18n::tx(QStringLiteral("Baribir sotish"), QStringLiteral("Всё равно продать")),
                                 [self, op] { if (self) self->run(self->_sellAnyway(op), QStringLiteral("sell anyway")); },
                                 DsButtonKind::outline);
                b->setIcon(QStringLiteral("check"));
            } else if (a == QLatin1String("editAmount")) {
                b = new DsButton(i18n::tx(QStringLiteral("Summani tuzatish"), QStringLiteral("Исправить сумму")),
                                 [self, op] { if (self) self->run(self->_editAmount(op), QStringLiteral("amount fix")); },
                                 DsButtonKind::outline);
                b->setIcon(QStringLiteral("edit"));
            } else {
                b = new DsButton(i18n::tx(QStringLiteral("O'chirish"), QStringLiteral("Удалить")),
                                 [self, op] { if (self) self->run(self->_delete(op), QStringLiteral("delete")); },
                                 DsButtonKind::danger);
                b->setIcon(QStringLiteral("delete"));
            }
            b->setObjectName(QStringLiteral("pending-") + a);
            b->setButtonHeight(40);
            flow->addWidget(b);
        }
        col->addWidget(buttons);
    }

    auto* card = new DsCard(content, this);
    card->setObjectName(QStringLiteral("pendingRow"));
    card->setProperty("opId", v.id);
    card->setRadius(18);
    card->setPadding(QMargins(14, 14, 14, 14));
    card->setShadow(true);
    return card;
}

void PendingOpsPage::run(QCoro::Task<void>&& task, const QString& what) {
    async::detach(std::move(task), QStringLiteral("pending operation ") + what);
}

QCoro::Task<void> PendingOpsPage::_retry(Json op) {
    QPointer<PendingOpsPage> self(this);
    const OpView v = OpView::of(op);
    if (v.status == QLatin1String("unsure")) {
        const QString title = i18n::tx(QStringLiteral("Qayta yuborilsinmi?"), QStringLiteral("Отправить повторно?"));
        const sheets::ConfirmOpts opts{
            .message = i18n::tx(QStringLiteral("Aloqa uzilgan paytda bu amal serverga yetib borgan bo'lishi mumkin. Avval "
                                               "tarix / mijoz kartochkasida tekshiring — ikki marta yozilmasin."),
                                QStringLiteral("Во время обрыва связи действие могло дойти до сервера. Сначала проверьте "
                                               "историю / карточку клиента, чтобы не записать дважды.")),
            .okText = i18n::tx(QStringLiteral("Yuborish"), QStringLiteral("Отправить"))};
        const bool ok = co_await sheets::confirmDialog(this, title, opts);
        if (!ok || !self) co_return;
    }
    co_await Outbox::retry(v.id);
}

QCoro::Task<void> PendingOpsPage::_sellAnyway(Json op) {
    QPointer<PendingOpsPage> self(this);
    const OpView v = OpView::of(op);
    const QString title = i18n::tx(QStringLiteral("Baribir sotilsinmi?"), QStringLiteral("Всё равно продать?"));
    const sheets::ConfirmOpts opts{.message = v.error, .okText = i18n::tx(QStringLiteral("Sotish"), QStringLiteral("Продать"))};
    const bool ok = co_await sheets::confirmDialog(this, title, opts);
    if (!ok || !self) co_return;
    Json patch = Json::object();
    patch["allow_negative"] = true;
    co_await Outbox::retry(v.id, std::move(patch));
}

QCoro::Task<void> PendingOpsPage::_editAmount(Json op) {
    QPointer<PendingOpsPage> self(this);
    const OpView v = OpView::of(op);
    const QString label = i18n::tx(QStringLiteral("Summa"), QStringLiteral("Сумма"));
    const QString title = i18n::tx(QStringLiteral("Summani tuzatish"), QStringLiteral("Исправить сумму"));
    const sheets::PromptOpts opts{.initial = format::numText(v.amount), .keyboardType = sheets::KeyboardType::Decimal};
    const std::optional<QString> answer = co_await sheets::promptDialog(this, label, title, opts);
    if (!answer || !self) co_return;
    const std::optional<double> value = parseAmount(*answer);
    if (!value) {
        Toast::error(i18n::tx(QStringLiteral("Summa noto'g'ri"), QStringLiteral("Неверная сумма")));
        co_return;
    }
    Json patch = Json::object();
    // A whole amount stays an integer in the queued body.
    const double whole = std::floor(*value);
    if (whole == *value && std::fabs(whole) < 9e15)
        patch["amount"] = static_cast<int64_t>(whole);
    else
        patch["amount"] = *value;
    co_await Outbox::retry(v.id, std::move(patch));
}

QCoro::Task<void> PendingOpsPage::_delete(Json op) {
    QPointer<PendingOpsPage> self(this);
    const OpView v = OpView::of(op);
    const QString title = i18n::tx(QStringLiteral("Amal o'chirilsinmi?"), QStringLiteral("Удалить операцию?"));
    const sheets::ConfirmOpts opts{
        .message = i18n::tx(QStringLiteral("Bu amal serverga YUBORILMAYDI va qaytarib bo'lmaydi. Telefondagi oldindan "
                                           "ko'rsatilgan o'zgarish internet kelganda server ma'lumoti bilan almashadi."),
                            QStringLiteral("Операция НЕ будет отправлена, отменить нельзя. Локальные изменения заменятся "
                                           "данными сервера при подключении.")),
        .okText = i18n::tx(QStringLiteral("O'chirish"), QStringLiteral("Удалить")),
        .danger = true};
    const bool ok = co_await sheets::confirmDialog(this, title, opts);
    if (!ok || !self) co_return;
    co_await Outbox::remove(v.id);
}
