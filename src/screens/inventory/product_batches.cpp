/*
 * Shows the batches of one product as rows with the quantity left, the arrival day and, when
 * expiry is on, the expiry date with an editor that opens under a tapped row. The list is
 * requested when the widget is first shown, and batches_ stays unset until there is an answer.
 * Loading, tapping a row and a successful save each change the members and then call rebuild(),
 * which replaces the whole content through fill() and row(). What must outlive a rebuild, the open
 * row and the text of its editor, is therefore kept in openId_ and date_, not in the widgets.
 */
#include "screens/inventory/product_batches.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/units.h"
#include "screens/inventory/inv_common.h"
#include "ui/anim/glow.h"
#include "ui/ds_controls.h"
#include "ui/inputs/fields.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A blank expiry is none.
std::optional<QString> batchExpiry(const Batch& batch) {
    auto e = batch.expiryDate();
    if (e && e->trimmed().isEmpty()) return std::nullopt;
    return e;
}

} // namespace

namespace product_batches {

// The tone follows the days left: -1 is "bad", 0 to 7 are "warn", 8 and more are "ok". A batch
// without a day count is "muted". The row uses the same name for its dot and its expiry text.
QString tone(const Batch& batch) {
    const auto days = inv_common::daysTo(batchExpiry(batch));
    if (!days) return QStringLiteral("muted");
    if (*days < 0) return QStringLiteral("bad");
    if (*days <= 7) return QStringLiteral("warn");
    return QStringLiteral("ok");
}

// Cuts a stored time off the date, whether a blank or a T parts them: "2030-05-01 10:00" and
// "2030-05-01T10:00" both give "2030-05-01". A leading blank would cut everything away, so the
// caller trims first.
QString storedDay(const QString& expiry) {
    QString day = expiry;
    if (const qsizetype blank = day.indexOf(QLatin1Char(' ')); blank >= 0) day.truncate(blank);
    if (const qsizetype t = day.indexOf(QLatin1Char('T')); t >= 0) day.truncate(t);
    return day;
}

} // namespace product_batches

namespace {

QString batchesT(const char* key) { return i18n::t(QString::fromLatin1(key)); }

QLabel* batchesLabel(const QString& text, qreal size, int weight, const QColor& color, bool wrap = false) {
    return ds::plainLabel(text, DsType::text(size, {.color = color, .weight = weight}), wrap);
}

// The batch's dot, filled in its tone.
class BatchDot : public QWidget {
public:
    BatchDot(QString tone, QWidget* parent = nullptr) : QWidget(parent), tone_(std::move(tone)) {
        setFixedSize(kSize, kSize);
    }
    static constexpr int kSize = 10;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(this).tone(tone_).fg);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QString tone_;
};

// The row's rounded fill; a tap opens or closes its editor where one is offered.
class BatchRowBox : public DsTappable {
public:
    explicit BatchRowBox(bool open, QWidget* parent = nullptr) : DsTappable(parent), open_(open) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTokens& t = tk(this);
        p.setPen(open_ ? QPen(t.accent, 1.5) : QPen(t.line, 1));
        p.setBrush(t.surface2);
        // The inset of 0.75 is half of the wider 1.5 pen, so the outline of an open row stays
        // inside the widget and is not clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), theme::radius::xxl, theme::radius::xxl);
    }

private:
    bool open_;
};

} // namespace

Batches::Batches(const Product& product, bool expiry, QWidget* parent)
    : QWidget(parent),
      productId_(product.i("id")),
      unit_(product.s("unit", QStringLiteral("dona"))),
      expiry_(expiry) {
    setObjectName(QStringLiteral("product-batches"));
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    lay_->setSpacing(0);
    rebuild();
}

void Batches::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The card builds its more block hidden: the list is asked for when the
    // block first opens, not on every card that is only looked at.
    if (started_) return;
    // Set before the request starts, so hiding and showing the widget again does not ask a second
    // time.
    started_ = true;
    async::detach(load(), QStringLiteral("product batches"));
}

QCoro::Task<void> Batches::load() {
    // The widget can be destroyed while the request is out. After the co_await the members are
    // reached only through this pointer, once it has been checked.
    QPointer<Batches> self(this);
    const int64_t id = productId_;
    try {
        QList<Batch> list = co_await Api::productBatches(id);
        // A list handed in through setBatches() while the request was out is kept, and the answer
        // is dropped. The failure path makes the same check, so a late error neither empties that
        // list nor shows a toast.
        if (!self || self->batches_) co_return;
        self->batches_ = std::move(list);
        self->rebuild();
    } catch (const std::exception& e) {
        if (!self || self->batches_) co_return;
        self->batches_ = QList<Batch>{};
        self->rebuild();
        // An empty section alone would say the product has no batches.
        toast::loadFailed(e);
    }
}

DateField* Batches::editor() const { return editor_; }

void Batches::setBatches(const QList<Batch>& list) {
    // Counts as started, so a first show after this does not request the list over the one given
    // here.
    started_ = true;
    batches_ = list;
    rebuild();
}

void Batches::toggle(const Batch& batch) {
    // A tap on the open row closes it. A tap on another row moves the one editor there and fills
    // date_ from that batch, which replaces the text typed for the previous one.
    if (openId_ && *openId_ == batch.id()) {
        openId_.reset();
    } else {
        openId_ = batch.id();
        date_ = format::isoToMasked(batchExpiry(batch).value_or(QString()));
    }
    rebuild();
}

// Takes the editor's text and sends it only when it would change the stored expiry. Text that
// gives no date is kept in date_ but not sent; an empty text clears the expiry if there is one.
// Batch and text come by value because the coroutine goes on after the signal that started it has
// returned.
QCoro::Task<void> Batches::changed(Batch batch, QString text) {
    date_ = text;
    std::optional<QString> value;  // none sends null: the date is cleared
    if (!text.trimmed().isEmpty()) {
        const auto iso = format::maskedDateToIso(text.trimmed());
        if (!iso || *iso == QLatin1String("bad")) co_return;
        const auto stored = batchExpiry(batch);
        // Both sides are compared as plain days: a stored "2030-05-01T00:00:00" equals the entered
        // 2030-05-01, so nothing is sent.
        if (stored && *iso == product_batches::storedDay(stored->trimmed())) co_return;
        value = *iso;
    } else if (!batchExpiry(batch)) {
        co_return;
    }
    if (saving_) co_return;
    // Held for one request at a time. The success and the failure path both lower it again,
    // otherwise no later change would be sent.
    saving_ = true;
    QPointer<Batches> self(this);
    const int64_t pid = productId_;
    const int64_t bid = batch.id();
    std::exception_ptr failure;
    try {
        QList<Batch> answer = co_await Api::setBatchExpiry(pid, bid, value);
        if (!self) co_return;
        self->saving_ = false;
        // The answer is the product's new list of batches and replaces the old one whole, so no
        // further load is needed to show the saved date.
        self->batches_ = std::move(answer);
        self->openId_.reset();
        self->rebuild();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing is rebuilt after a failure: the editor stays open with the typed text, and another
    // change can try again.
    if (!self) co_return;
    self->saving_ = false;
    Toast::error(batchesT("error"), api::errorText(failure));
}

void Batches::rebuild() {
    if (content_) {
        // Out of the tree at once: the tap that asked for this may still be running in it.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    // The old field goes with the old content, so the pointer is dropped here; fill() sets it
    // again if a row is still open.
    editor_ = nullptr;
    auto* content = new QWidget;
    content_ = content;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);
    fill(col);
    lay_->addWidget(content);
    // Shown at once with all its rows, not on the layout's next turn.
    content->show();
}

void Batches::fill(QVBoxLayout* col) {
    // The zero height is set on the content widget, not on this one. The next rebuild() makes a
    // new content widget, so the limit does not carry over to the loaded list.
    if (!batches_) {
        // Nothing until the first answer.
        col->parentWidget()->setFixedHeight(0);
        return;
    }
    const AppTokens& t = tk(this);
    auto* title = batchesLabel(batchesT("batchesTitle"), 13, 600, t.muted);
    title->setObjectName(QStringLiteral("batches-title"));
    col->addWidget(title);
    if (batches_->isEmpty()) {
        auto* none = batchesLabel(batchesT("batchesNone"), 14, 500, t.muted, true);
        none->setObjectName(QStringLiteral("batches-none"));
        col->addWidget(none);
        return;
    }
    for (int i = 0; i < batches_->size(); ++i) {
        const Batch& b = batches_->at(i);
        col->addWidget(row(b, i));
        if (expiry_ && openId_ && *openId_ == b.id()) {
            auto* field = new DateField({.label = batchesT("expiry"), .quickDays = {}});
            field->setObjectName(QStringLiteral("batch-editor"));
            // Filled before the signal is connected, so putting the stored date in cannot start a
            // save.
            field->setText(date_);
            QPointer<Batches> self(this);
            // Copied for the handler, since b refers into batches_, which a save or setBatches()
            // replaces.
            const Batch batch = b;
            connect(field, &DateField::changed, this, [self, batch](const QString& text) {
                if (self) async::detach(self->changed(batch, text), QStringLiteral("batch expiry"));
            });
            editor_ = field;
            col->addWidget(field);
        }
    }
    if (expiry_) {
        auto* hint = batchesLabel(batchesT("batchesHint"), 12, 500, t.muted, true);
        hint->setObjectName(QStringLiteral("batches-hint"));
        col->addWidget(hint);
    }
}

QWidget* Batches::row(const Batch& batch, int index) {
    const AppTokens& t = tk(this);
    const QString tone = product_batches::tone(batch);
    const bool open = expiry_ && openId_ && *openId_ == batch.id();
    auto* box = new BatchRowBox(open);
    box->setObjectName(QStringLiteral("batch-row-%1").arg(batch.id()));
    // Without expiry there is nothing to edit: the row gets no tap handler, and fill() opens no
    // editor.
    if (expiry_) {
        QPointer<Batches> self(this);
        const Batch b = batch;
        box->setOnTap([self, b] {
            if (self) self->toggle(b);
        });
    }
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(theme::space::lg, theme::space::md, theme::space::lg, theme::space::md);
    h->setSpacing(theme::space::base);

    // The name stays on the dot itself, also where GlowPulse is wrapped around it. The pulse
    // radius is half the dot's size, 5 for a size of 10, and so matches the circle.
    QWidget* dot = new BatchDot(tone);
    dot->setObjectName(QStringLiteral("batch-dot"));
    // Only the first rows move: a long list of batches stays still.
    if (index < 5) dot = new GlowPulse(Glows::axPingOk(), dot, GlowPulse::Opts{.radius = BatchDot::kSize / 2.0});
    h->addWidget(dot, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* qty = batchesLabel(units::qtyWithUnit(batch.qtyLeft(), unit_), 15, 700, t.text);
    qty->setObjectName(QStringLiteral("batch-qty"));
    texts->addWidget(qty);
    // A batch without a readable arrival says nothing of it.
    if (const QString came = format::fmtDay(batch.createdAt()); !came.isEmpty()) {
        auto* sub = batchesLabel(came + QLatin1Char(' ') + batchesT("batchCame"), 12, 500, t.muted);
        sub->setObjectName(QStringLiteral("batch-came"));
        texts->addWidget(sub);
    }
    h->addLayout(texts, 1);

    if (expiry_) {
        const auto expiry = batchExpiry(batch);
        QString shown = batchesT("batchNoExpiry");
        if (expiry) {
            // A date the day format cannot read is shown as the service wrote it.
            shown = format::fmtDay(*expiry);
            if (shown.isEmpty()) shown = *expiry;
        }
        auto* exp = batchesLabel(shown, 13, 700, t.tone(tone).strong);
        exp->setObjectName(QStringLiteral("batch-expiry"));
        exp->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(exp, 0, Qt::AlignVCenter);
    }
    return box;
}
