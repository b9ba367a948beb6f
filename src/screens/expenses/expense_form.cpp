/*
 * Builds the form that adds an expense or edits and deletes an existing one, either with compact
 * category chips or with a grid of tiles. The constructor creates the fields and then fills them,
 * from the given expense or with today's date. category_ holds the chosen key, and syncChooser()
 * carries it over to the options and the custom name field. _save() checks the input and creates
 * or updates depending on whether expense_ is set, while _remove() asks first. Both share busy_,
 * so only one request runs at a time, and both end in _finish() when they succeed.
 */
#include "screens/expenses/expense_form.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/expense_cats.h"
#include "core/format.h"
#include "core/i18n.h"
#include "screens/expenses/expenses_state.h"
#include "shell/tour_keys.h"
#include "ui/anim/decor_paint.h"
#include "ui/anim/glow.h"
#include "ui/anim/motions.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/flow_layout.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/inputs/fields.h"
#include "ui/plain_label.h"
#include "ui/sheets.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString expT(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// What one option needs for drawing: labelKey is a translation key, and color is a tone name that
// glyph::toneColor turns into a colour. The compact chips use neither glyph nor color.
struct ExpOption {
    QString key, labelKey, glyph, color;
};

// The known categories in their own order, then the custom entry. Its key only marks the choice
// inside the form; _save() sends the typed name in its place.
QList<ExpOption> expOptions() {
    QList<ExpOption> out;
    for (const ExpenseCat& c : expense_cats::expenseCats()) out.append({c.key, c.labelKey, c.glyph, c.color});
    out.append({expense_form::kCustom, QStringLiteral("expenseCustom"), QStringLiteral("pencil"), QStringLiteral("gray")});
    return out;
}

// One category option: a pill chip (compact) or a tile with its glyph over the expLabel.
class ExpCatOption : public DsTappable {
public:
    ExpCatOption(ExpOption o, bool tile, DsTap tap) : o_(std::move(o)), tile_(tile) {
        setOnTap(std::move(tap));
        setPressScale(0.98);
        // syncChooser() finds the options by this prefix and reads the key from what follows it,
        // so the two must change together.
        setObjectName(QStringLiteral("expCat-") + o_.key);
        setToolTip(expLabel());
        if (!tile_) setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString expLabel() const { return i18n::t(o_.labelKey); }
    // syncChooser() calls this on each option at every change, often with the state it already
    // has; the checks on pop_ keep that from starting a second loop.
    void setOn(bool on) {
        on_ = on;
        setProperty("on", on);
        // The chosen tile's glyph pops now and then.
        if (tile_ && on && !pop_) {
            pop_ = new anim::Loop(this, motions::axPop().period, [this](double t) {
                const double k = motions::axPop().at(t).scaleX;
                // The loop ticks even while the scale rests; an unchanged value needs no repaint.
                if (k == popScale_) return;
                popScale_ = k;
                // Repaints just the glyph's area, with 4 px around it as room for its growth and
                // for the 3 px lift over a two-line label.
                update(glyphRect().adjusted(-4, -4, 4, 4).toAlignedRect());
            });
            pop_->setObjectName(QStringLiteral("expCatPop"));
        } else if (!(tile_ && on) && pop_) {
            // The scale goes back to 1 along with the loop, or the glyph would stay at whatever
            // size the last tick left.
            delete pop_;
            pop_ = nullptr;
            popScale_ = 1;
        }
        update();
    }
    double popScale() const { return popScale_; }
    bool on() const { return on_; }
    // A chip is 28 px wider than its label. Painting takes 22 of them, 1 px of inset and 10 px of
    // padding on each side, and the other 6 are slack against eliding. The 66 px tile height
    // matches the rows of ExpTileGrid.
    QSize sizeHint() const override {
        if (tile_) return {90, 66};
        const QFontMetricsF fm(DsType::font(13, on_ ? 700 : 500));
        return {int(std::ceil(fm.horizontalAdvance(expLabel()))) + 28, 34};
    }

protected:
    // Draws the chip and returns early, or draws the tile with its glyph over the label. Both take
    // their colours from on_, and the chosen one also gets a heavier font.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        const AppTokens& t = tk(this);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath path;
        const qreal radius = tile_ ? 16 : r.height() / 2;
        path.addRoundedRect(r, radius, radius);
        if (!tile_) {
            p.fillPath(path, on_ ? t.accentSoft : t.surface);
            p.setPen(QPen(on_ ? t.accent : t.line, 1));
            p.drawPath(path);
            p.setFont(DsType::font(13, on_ ? 700 : 500));
            p.setPen(on_ ? t.accentStrong : t.muted);
            p.drawText(r.adjusted(10, 0, -10, 0), Qt::AlignCenter,
                       QFontMetricsF(p.font()).elidedText(expLabel(), Qt::ElideRight, r.width() - 20));
            return;
        }
        p.fillPath(path, on_ ? t.accentSoft : t.surface2);
        p.setPen(QPen(on_ ? t.accent : t.line, on_ ? 2 : 1));
        p.drawPath(path);
        const QColor glyphColor = on_ ? t.accentStrong : glyph::toneColor(o_.color, t.muted);
        // A long label ("Коммунальные", "Своё название") steps down and takes a second
        // line rather than being cut in a narrow tile; the glyph moves up for it.
        const text_fit::Fit label = text_fit::fit(expLabel(), r.width() - 8, 12, on_ ? 700 : 500, 10, 2);
        const bool twoLines = label.lines.size() > 1;
        const QRectF gr = glyphRect().translated(0, twoLines ? -3 : 0);
        p.save();
        // Moving to the centre, scaling and moving back makes the glyph grow around its own middle
        // instead of drifting from the corner.
        p.translate(gr.center());
        p.scale(popScale_, popScale_);
        p.translate(-gr.center());
        glyph::paintIcon(p, gr, glyph::glyphIcon(o_.glyph), 22, glyphColor);
        p.restore();
        p.setFont(label.font);
        p.setPen(on_ ? t.accentStrong : t.text);
        // In a 66 px tile the lifted glyph's box spans 6 to 32, and two lines of text get 34 to
        // 63. A single line sits at 39 to 59 under a glyph box of 9 to 35.
        const QRectF box = twoLines ? QRectF(r.left() + 4, r.top() + 33, r.width() - 8, r.bottom() - 2 - (r.top() + 33))
                                    : QRectF(r.left() + 4, r.top() + 38, r.width() - 8, 20);
        text_fit::draw(p, box, label, Qt::AlignCenter);
    }

private:
    QRectF glyphRect() const { return QRectF(1, 1 + 8, width() - 2, 26); }
    ExpOption o_;
    bool tile_;
    bool on_ = false;
    anim::Loop* pop_ = nullptr;
    double popScale_ = 1;
};

// The chosen tile breathes: its slot holds it inside the glow, the others bare.
void breatheTile(ExpCatOption* o, bool on) {
    // The tile's parent is either its slot or the glow inside the slot, and that tells whether it
    // breathes now. If this already matches on, nothing is moved. The slot must come from
    // ExpTileGrid::add, whose QHBoxLayout the cast below relies on.
    QWidget* slot = o->parentWidget();
    auto* glow = dynamic_cast<BreathKf*>(slot);
    if (glow) slot = glow->parentWidget();
    if (!slot || on == (glow != nullptr)) return;
    auto* lay = static_cast<QHBoxLayout*>(slot->layout());
    if (on) {
        auto* b = new BreathKf(o, GlowWidget::Opts{.radius = 16.0});
        b->setObjectName(QStringLiteral("expCatBreath"));
        lay->addWidget(b);
        b->show();
    } else {
        // The tile leaves the glow before the glow is deleted; as its child it would be destroyed
        // with it. Changing the parent also hides a widget, hence the show().
        o->setParent(slot);
        lay->addWidget(o);
        o->show();
        delete glow;
    }
}

// The sheet's tiles: 5 columns from 520 px, else 4; 66 high, 6 apart.
class ExpTileGrid : public QWidget {
public:
    static int columns(int width) { return width >= 520 ? 5 : 4; }
    // It paints nothing: the chosen tile's glow may reach over it.
    ExpTileGrid() { setProperty(decor::kBareHolderProperty, true); }
    // Each tile in a slot of its own, which holds it bare or inside its glow.
    void add(QWidget* w) {
        auto* slot = new QWidget(this);
        auto* lay = new QHBoxLayout(slot);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(w);
        items_.append(slot);
    }
    bool hasHeightForWidth() const override { return true; }
    // Rows are rounded up: 9 tiles at a width of 400 make 4 columns and 3 rows, so 3 * 66 + 2 * 6
    // = 210. An empty grid has 0 rows and height 0, with std::max keeping the gaps from going
    // negative.
    int heightForWidth(int w) const override {
        const int cols = columns(w);
        const int rows = int((items_.size() + cols - 1) / cols);
        return rows * 66 + std::max(0, rows - 1) * 6;
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    QSize minimumSizeHint() const override { return {200, heightForWidth(200)}; }

protected:
    // Each column is placed from the exact width, so rounding does not add up along the row. At
    // 400 px a tile is 95.5 wide: the columns start at 0, 102, 203 and 305 with 95 px each, and
    // the last ends at 400. The row step of 72 is the 66 px height plus the gap of 6.
    void resizeEvent(QResizeEvent*) override {
        const int cols = columns(width());
        const double w = (width() - (cols - 1) * 6.0) / cols;
        for (int i = 0; i < items_.size(); ++i) {
            const int c = i % cols, r = i / cols;
            items_[i]->setGeometry(int(std::round(c * (w + 6))), r * 72, int(std::floor(w)), 66);
        }
    }

private:
    QList<QWidget*> items_;
};

QLabel* expMuted(const QString& text, qreal size = 12.5) {
    QLabel* l = ds::plainLabel(text, DsType::text(size, {.color = tk().muted}), true);
    return l;
}

} // namespace

// Creates all widgets first and sets the starting values after that, since these write into the
// fields and the switch. syncChooser() closes the setup because it needs the chooser, the custom
// box and the final category_.
ExpenseForm::ExpenseForm(std::optional<Expense> expense, std::function<void()> onSaved, bool compact, QWidget* parent)
    : QWidget(parent), expense_(std::move(expense)), onSaved_(std::move(onSaved)), compact_(compact) {
    // The tour tells an open form from a closed one, and closes its sheet, by this target.
    TourTarget::attach(this, QStringLiteral("expenses-sheet"));
    auto* lay = ds::column(this, 14);

    amount_ = new AmountField({.hint = QStringLiteral("0"), .big = true});
    amount_->setObjectName(QStringLiteral("expenseAmount"));
    amount_->edit()->setObjectName(QStringLiteral("expenseAmountEdit"));
    amount_->edit()->setFont(DsType::big(26).font);
    // The callbacks below hold this guarded pointer instead of this, so a call that arrives after
    // the form is destroyed does nothing.
    QPointer<ExpenseForm> self(this);
    TourTarget::attach(amount_, QStringLiteral("expenses-amount"),
                       {.controller = amount_->edit(),
                        .read = [self] { return self ? self->amount_->text() : QString(); },
                        .write = [self](const QString& v) {
                            if (self) self->setAmountText(v);
                        }});
    lay->addWidget(amount_);

    chooser_ = buildChooser();
    TourTarget::attach(chooser_, QStringLiteral("expenses-cats"));
    lay->addWidget(chooser_);

    auto* customBox = new InputBox;
    custom_ = customBox->edit();
    custom_->setObjectName(QStringLiteral("expenseCustomEdit"));
    custom_->setPlaceholderText(expT("expenseCustomPlaceholder"));
    custom_->setMaxLength(80);
    customBox_ = customBox;
    lay->addWidget(customBox_);

    auto* noteBox = new InputBox;
    note_ = noteBox->edit();
    note_->setObjectName(QStringLiteral("expenseNoteEdit"));
    note_->setPlaceholderText(expT("expenseNotePlaceholder"));
    note_->setMaxLength(300);
    TourTarget::attach(noteBox, QStringLiteral("expenses-note"), {.controller = note_});
    lay->addWidget(noteBox);

    date_ = new DateField({.label = expT("expenseDate"), .quickDays = {0}});
    date_->setObjectName(QStringLiteral("expenseDate"));
    lay->addWidget(date_);

    auto* panel = new DsTappable;
    panel->setObjectName(QStringLiteral("expenseRecurringPanel"));
    auto* pl = new QHBoxLayout(panel);
    pl->setContentsMargins(theme::space::lg, theme::space::base, theme::space::lg, theme::space::base);
    pl->setSpacing(theme::space::base);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    texts->addWidget(ds::plainLabel(expT("expenseRecurring"), DsType::text(14, {.weight = 600}), true));
    texts->addWidget(expMuted(expT("expenseRecurringHint")));
    pl->addLayout(texts, 1);
    switch_ = new DsSwitch(false, [self](bool on) {
        if (self) self->setRecurring(on);
    });
    switch_->setObjectName(QStringLiteral("expenseRecurringSwitch"));
    pl->addWidget(switch_, 0, Qt::AlignVCenter);
    // The whole panel works as the switch: a tap beside it flips recurring_, and setRecurring()
    // moves the switch to match.
    panel->setOnTap([self] {
        if (self) self->setRecurring(!self->recurring_);
    });
    auto* framed = new PaintedBox([](QPainter& p, const QRectF& r) {
        QPainterPath path;
        const QRectF b = r.adjusted(0.5, 0.5, -0.5, -0.5);
        path.addRoundedRect(b, 16, 16);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path, tk().surface2);
        p.setPen(QPen(tk().line, 1));
        p.drawPath(path);
    });
    auto* fl = new QVBoxLayout(framed);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(panel);
    recurringPanel_ = panel;
    lay->addWidget(framed);

    save_ = new DsButton(expT("save"), [self] {
        if (self) async::detach(self->_save(), QStringLiteral("expense save"));
    });
    save_->setObjectName(QStringLiteral("expenses-save"));
    save_->setIcon(QStringLiteral("check"));
    save_->setButtonHeight(56);
    save_->setExpand(true);
    TourTarget::attach(save_, QStringLiteral("expenses-save"));
    auto* buttons = new QWidget;
    auto* bl = ds::rowOf(buttons, 10);
    // Only an existing expense can be deleted; for a new one delete_ stays null and save takes the
    // full width.
    if (expense_) {
        delete_ = new DsButton(expT("delete"), [self] {
            if (self) async::detach(self->_remove(), QStringLiteral("expense delete"));
        }, DsButtonKind::danger);
        delete_->setObjectName(QStringLiteral("expenseDelete"));
        delete_->setIcon(QStringLiteral("delete"));
        delete_->setButtonHeight(56);
        delete_->setExpand(true);
        bl->addWidget(delete_, 1);
    }
    bl->addWidget(save_, 1);
    lay->addWidget(buttons);
    buttons_ = buttons;

    // The starting values.
    if (expense_) {
        const QString cat = expense_->category();
        // A stored category that is not in the list is a name the user typed earlier. It selects
        // the custom option and goes back into its field, so saving without changes sends the same
        // name again.
        if (expense_cats::find_(cat)) {
            category_ = cat;
        } else {
            category_ = expense_form::kCustom;
            custom_->setText(cat);
        }
        amount_->setText(expense_form::amountText(expense_->amount()));
        note_->setText(expense_->note().value_or(QString()));
        date_->setText(format::isoToMasked(expense_->spentAt()));
        recurring_ = expense_->isRecurring();
        switch_->setOn(recurring_);
    } else {
        date_->setText(format::isoToMasked(format::uzToday()));
    }
    syncChooser();
}

// Returns the option list under one named box for either layout. Compact mode adds a heading and
// lets the chips wrap; otherwise each tile goes into a slot of the grid. Both report a tap through
// choose().
QWidget* ExpenseForm::buildChooser() {
    QPointer<ExpenseForm> self(this);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("expenseCats"));
    auto* col = ds::column(box, 8);
    QWidget* holder;
    if (compact_) {
        col->addWidget(expMuted(i18n::tx(QStringLiteral("Kategoriya"), QStringLiteral("Категория")), 12));
        holder = new QWidget;
        auto* flow = new FlowLayout(holder, 6, 6);
        for (const ExpOption& o : expOptions()) {
            // The key is copied for the lambda, because the option it comes from goes away with
            // the temporary list after the loop.
            const QString key = o.key;
            flow->addWidget(new ExpCatOption(o, false, [self, key] {
                if (self) self->choose(key);
            }));
        }
    } else {
        auto* grid = new ExpTileGrid;
        for (const ExpOption& o : expOptions()) {
            const QString key = o.key;
            grid->add(new ExpCatOption(o, true, [self, key] {
                if (self) self->choose(key);
            }));
        }
        holder = grid;
    }
    col->addWidget(holder);
    return box;
}

// Tapping the chosen option again changes nothing, so a category cannot be unselected. A typed
// custom name survives a switch to another option and back, as only its field is hidden.
void ExpenseForm::choose(const QString& key) {
    if (key == category_) return;
    category_ = key;
    syncChooser();
    // Runs after syncChooser(), which has made the field visible by then. With a name already in
    // it, focus stays where it is.
    if (key == expense_form::kCustom && custom_->text().isEmpty()) custom_->setFocus();
}

void ExpenseForm::setRecurring(bool on) {
    recurring_ = on;
    // A tap on the panel arrives while the switch still shows the old state, so it is moved here.
    // If it already shows the new one it is left alone.
    if (switch_->isOn() != on) switch_->setOn(on);
}

// Used by the tour to fill in the amount; the text is formatted before it goes into the edit.
void ExpenseForm::setAmountText(const QString& text) {
    const QString shown = format::formatAmount(text);
    amount_->edit()->setText(shown);
}

void ExpenseForm::syncChooser() {
    // The options are looked up as DsTappable because ExpCatOption has no Q_OBJECT of its own; the
    // name prefix is what makes the cast below valid. The search is recursive, so it finds tiles
    // inside a glow too, and it returns a finished list, which lets breatheTile() change parents
    // during the loop.
    for (auto* o : chooser_->findChildren<DsTappable*>())
        if (o->objectName().startsWith(QLatin1String("expCat-"))) {
            auto* option = static_cast<ExpCatOption*>(o);
            const bool on = o->objectName().mid(7) == category_;
            option->setOn(on);
            // Chips sit directly in the flow layout, without the slot that breatheTile() expects.
            if (!compact_) breatheTile(option, on);
        }
    customBox_->setVisible(category_ == expense_form::kCustom);
}

void ExpenseForm::syncBusy() {
    save_->setLoading(busy_);
    if (delete_) delete_->setEnabled(!busy_);
}

void ExpenseForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The amount takes the focus only on the first show, and only in a form without an onSaved_
    // callback. The zero timer puts it off until the show has been handled; it is dropped if the
    // form dies before that.
    if (!onSaved_ && !focused_) {
        focused_ = true;
        QPointer<QLineEdit> edit(amount_->edit());
        QTimer::singleShot(0, this, [edit] {
            if (edit) edit->setFocus();
        });
    }
}

// Reads and checks the fields, sends the request and reports the outcome. Anything that stops it
// before busy_ is set leaves the form as it was. After an await the members may be touched only
// through a check of self, while the toasts appear either way.
QCoro::Task<void> ExpenseForm::_save() {
    if (busy_) co_return;
    QPointer<ExpenseForm> self(this);
    const int64_t amount = format::amountValue(amount_->text());
    // The custom marker is replaced by the typed name, trimmed, so a name of spaces alone reaches
    // the check as empty.
    const QString category = category_ == expense_form::kCustom ? custom_->text().trimmed() : category_;
    const QString dateText = date_->text().trimmed();
    const QString problem = expense_form::check(amount, category, dateText, format::uzToday());
    if (!problem.isEmpty()) {
        Toast::error(i18n::t(problem));
        co_return;
    }
    // iso is empty when no date was entered. Creating passes it on as it is, while an update
    // leaves spent_at out of the request.
    const QString iso = dateText.isEmpty() ? QString() : format::maskedDateToIso(dateText).value_or(QString());
    const QString note = note_->text().trimmed();
    if (expense_ && expense_->id() < 0) {
        // Still in the outbox: a request to its temporary id could undo the replay.
        Toast::info(expT("expenseNotSent"), expT("expenseNotSentSub"));
        co_return;
    }
    // There is no await between the test of busy_ at the top and this line, so a second tap cannot
    // slip in and create the expense twice.
    busy_ = true;
    syncBusy();
    std::exception_ptr failure;
    if (!expense_) {
        QCoro::Task<Expense> call = Api::createExpense(Json(amount), category, recurring_, iso, note);
        auto got = co_await async::attempt(this, std::move(call));
        failure = got.error;
    } else {
        Json body = Json::object();
        body["category"] = category.toStdString();
        body["amount"] = amount;
        // An emptied note is sent empty, so that the old one goes.
        if (!note.isEmpty() || expense_->note().value_or(QString()).trimmed().size() > 0) body["note"] = note.toStdString();
        if (!iso.isEmpty()) body["spent_at"] = iso.toStdString();
        body["is_recurring"] = recurring_;
        QCoro::Task<Expense> call = Api::updateExpense(expense_->id(), std::move(body));
        auto got = co_await async::attempt(this, std::move(call));
        failure = got.error;
    }
    if (!failure) {
        Toast::success(expT("expenseSaved"));
        if (self) self->_finish();
        co_return;
    }
    // Rethrowing is how the stored exception's type is recovered. An ApiError may carry a code
    // with a message of its own; any other exception leaves key empty and falls through to the
    // general failure toast.
    QString key;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& e) {
        key = expense_form::codeKey(e.code.value_or(QString()));
    } catch (...) {
    }
    if (!key.isEmpty()) Toast::error(i18n::t(key));
    else toast::actionFailed(failure, expT("expenseNotSaved"));
    if (!self) co_return;
    // Only a failure gives the buttons back, with the input still in place for another try. After
    // a success busy_ stays set, so further taps do nothing while the form is being closed.
    busy_ = false;
    syncBusy();
}

// Asks for confirmation, naming the amount and the category, and then deletes. A refusal or a
// closed form ends it without a request.
QCoro::Task<void> ExpenseForm::_remove() {
    if (!expense_ || busy_) co_return;
    QPointer<ExpenseForm> self(this);
    // The same rule as in _save(), applied before the question so that nobody confirms something
    // that will not be done.
    if (expense_->id() < 0) {
        Toast::info(expT("expenseNotSent"), expT("expenseNotSentSub"));
        co_return;
    }
    sheets::ConfirmOpts opts;
    opts.message = i18n::fmt(expense_->amount()) + QStringLiteral(" · ") + expense_cats::expenseCatLabel(expense_->category());
    opts.okText = expT("delete");
    opts.danger = true;
    QCoro::Task<bool> asking = sheets::confirmDialog(this, expT("expenseDelete") + QLatin1Char('?'), opts);
    const bool yes = co_await std::move(asking);
    // The form may have been closed or a save may have started while the dialog was open, so both
    // are checked again. busy_ is set only after the answer, which leaves the form usable if it is
    // no.
    if (!yes || !self || busy_) co_return;
    busy_ = true;
    syncBusy();
    QCoro::Task<Json> call = Api::deleteExpense(expense_->id());
    auto got = co_await async::attempt(this, std::move(call));
    if (!got.error) {
        Toast::success(expT("expenseDeleted"));
        if (self) self->_finish();
        co_return;
    }
    toast::actionFailed(got.error, expT("expenseNotDeleted"));
    if (!self) co_return;
    busy_ = false;
    syncBusy();
}

// onSaved_ has priority over finish_, and with neither set nothing happens. The callback may take
// the form down, so both callers return right after this without touching a member.
void ExpenseForm::_finish() {
    if (onSaved_) onSaved_();
    else if (finish_) finish_();
}
