/*
 * Draws the branches page and the sheet of a single branch from one BranchesState. The state holds
 * the loaded info, the text typed into the creation form and what is under way; the widgets read
 * it and call its methods. Its changed signal makes the page drop its content and build it again,
 * while formChanged only updates the create buttons. The first show starts the load, and the
 * widths choose between a list and a two-column grid with the form beside it. An opened sheet is
 * redrawn through the state's sheetRefresh.
 */
#include "screens/branches/branches_page.h"

#include "core/async.h"
#include "core/i18n.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/pull_refresh.h"
#include "ui/sheets.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using namespace branches_rules;

namespace {

QString bt(const char* key) { return i18n::t(QString::fromLatin1(key)); }
// For texts written in place in both languages, Uzbek first, rather than looked up by key as in
// bt(). The literals are read as UTF-8 because they hold Cyrillic and typographic quotes.
QString btx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// Both limits are handed to QLineEdit through field(), so the creation form and the sheet's edit
// form accept the same lengths.
constexpr int kNameMax = 80;
constexpr int kAddressMax = 200;

using ds::column;
using ds::rowOf;

// The bounce of a branch icon: at rest up to the key at 0.82, then up 3, down to 0, up 1 and down
// again. It ends where it began, so the repeat does not show as a jump.
const KfSpec& a2Bounce() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("a2Bounce");
        k.period = 6000ms;
        k.ty = anim::Track{{0, 0}, {0.82, 0}, {0.86, -3}, {0.9, 0}, {0.95, -1}, {1, 0}};
        return k;
    }();
    return s;
}

// The sideways shake of a warning icon. The swings shrink from 5 to 3 to 2 before it rests at 0,
// which is also where the next period begins.
const KfSpec& n9Shake() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("n9Shake");
        k.period = 4500ms;
        k.tx = anim::Track{{0, 0}, {0.82, 0}, {0.85, -5}, {0.88, 5}, {0.91, -3}, {0.94, 2}, {1, 0}};
        return k;
    }();
    return s;
}


// _BranchIcon: current beats dimmed.
QWidget* branchIcon(bool main, bool current, bool dimmed, const AppTokens& t) {
    const QColor bg = current ? t.accent : dimmed ? t.surface2 : t.accentSoft;
    const QColor fg = current ? QColor(Qt::white) : dimmed ? t.muted : t.accentStrong;
    auto* tile = new TintBox(bg, 14);
    tile->setObjectName(QStringLiteral("branchIcon"));
    tile->setProperty("look", current ? "current" : dimmed ? "dimmed" : "plain");
    tile->setFixedSize(46, 46);
    auto* lay = rowOf(tile, 0);
    auto* glyph = new Glyph(main ? QStringLiteral("store") : QStringLiteral("house"), 22, fg);
    lay->addWidget(new Kf(a2Bounce(), glyph), 0, Qt::AlignCenter);
    return tile;
}

// _StatsRow: one cell with the number of employees.
QWidget* statsRow(const BranchRow& row, const AppTokens& t) {
    auto* strip = new TintBox(t.surface2, 14);
    strip->setObjectName(QStringLiteral("branchStats"));
    auto* lay = column(strip, 2, QMargins(12, 8, 12, 8));
    lay->addWidget(ds::plainLabel(btx("Xodim", "Сотрудники"), DsType::text(12, {.color = t.muted})));
    auto* value = ds::plainLabel(QString::number(row.employees()), DsType::text(16, {.color = t.text, .weight = 700}));
    value->setObjectName(QStringLiteral("branchEmployees"));
    lay->addWidget(value);
    return strip;
}

// _InfoBox.
QWidget* infoBox(const QString& text, bool wide, const AppTokens& t) {
    if (!wide) {
        auto* p = ds::plainLabel(text, DsType::text(14, {.color = t.muted}), true);
        p->setObjectName(QStringLiteral("branchInfoBox"));
        p->setContentsMargins(theme::space::xxs, 0, theme::space::xxs, theme::space::base);
        return p;
    }
    auto* c = new DsCard;
    c->setObjectName(QStringLiteral("branchInfoBox"));
    c->setPadding(QMargins(16, 14, 16, 14));
    c->setMargin(QMargins(0, 0, 0, 12));
    auto* body = new QWidget;
    auto* lay = rowOf(body, 12);
    lay->addWidget(new Glyph(QStringLiteral("info"), 20, t.accentStrong), 0, Qt::AlignTop);
    lay->addWidget(ds::plainLabel(text, DsType::text(14, {.color = t.muted}), true), 1);
    c->setChild(body);
    return c;
}

// _WarnNote.
QWidget* warnNote(const QString& text, const char* name, const AppTokens& t) {
    auto* box = new TintBox(t.warnSoft, 16);
    box->setObjectName(QString::fromLatin1(name));
    auto* lay = rowOf(box, 10);
    lay->setContentsMargins(theme::space::lg, theme::space::base, theme::space::lg, theme::space::base);
    lay->addWidget(new Kf(n9Shake(), new Glyph(QStringLiteral("warning"), 20, t.warnStrong)), 0, Qt::AlignTop);
    auto* label = ds::plainLabel(text, DsType::text(14, {.color = t.warnStrong, .weight = 600}), true);
    label->setObjectName(QStringLiteral("branchNoteText"));
    lay->addWidget(label, 1);
    return box;
}

// _DashedBox: dashes of 5 every 10 round a 24-radius outline, 11 above the bottom.
class DashedTile : public DsTappable {
public:
    explicit DashedTile(QColor color) : color_(std::move(color)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(color_, 1.5);
        // QPen counts dash lengths in pen widths, not in pixels: 5 / 1.5 is about 3.33, and 3.33
        // widths of 1.5 px give a dash of 5 px and a gap of 5 px.
        pen.setDashPattern({5 / 1.5, 5 / 1.5});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The outline starts 1 px inside the widget so that the 1.5-px pen is not clipped at the
        // edge. For a tile 200 high it runs from 1 to 189, which leaves 11 px below it.
        const QRectF r(1, 1, width() - 2, height() - 12);
        p.drawRoundedRect(r, theme::radius::x6l, theme::radius::x6l);
    }

private:
    QColor color_;
};

// A label above an input box. The optional out pointer hands back the inner editor, which the
// callers use to give it the focus; it belongs to the returned widget.
QWidget* field(const QString& label, const QString& hint, const QString& text, int maxLength, const char* name,
               std::function<void(const QString&)> onChange, QLineEdit** out = nullptr) {
    auto* w = new QWidget;
    auto* lay = column(w, 6);
    lay->addWidget(new FieldLabel(label));
    auto* box = new InputBox;
    box->setObjectName(QString::fromLatin1(name));
    box->edit()->setMaxLength(maxLength);
    box->edit()->setPlaceholderText(hint);
    box->edit()->setText(text);
    // Connected after setText(), so filling in the starting text does not count as typing and does
    // not call onChange. The box is the context object, so the connection ends with it.
    QObject::connect(box->edit(), &QLineEdit::textChanged, box, std::move(onChange));
    lay->addWidget(box);
    if (out) *out = box->edit();
    return w;
}

QWidget* sheetRowHead(const BranchRow& row, const AppTokens& t) {
    auto* w = new QWidget;
    auto* lay = rowOf(w, 12);
    lay->addWidget(branchIcon(row.b("is_main"), row.b("current"), dimmed(row), t), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* name = new DsElidedText(row.s("name"), DsType::text(20, {.color = t.text, .weight = 700}));
    name->setObjectName(QStringLiteral("branchSheetName"));
    texts->addWidget(name);
    const QString addr = address(row);
    // An empty address is drawn as a dash, so the line keeps its place in the sheet's head.
    auto* a = ds::plainLabel(addr.isEmpty() ? QStringLiteral("—") : addr, DsType::text(14, {.color = t.muted}), true);
    a->setObjectName(QStringLiteral("branchSheetAddress"));
    texts->addWidget(a);
    lay->addLayout(texts, 1);
    return w;
}

// The branch sheet's content: rebuilt from the page's state on every load and busy change.
class BranchSheet : public QWidget {
public:
    // The row given here is the one the sheet was opened with. Its id finds the current row on
    // each rebuild, and the row itself stands in when there is none.
    BranchSheet(BranchesState* st, BranchRow row) : st_(st), sheetRow_(std::move(row)) {
        setObjectName(QStringLiteral("branchSheet"));
        col_ = column(this, 12);
        rebuild();
    }
    bool editing() const { return editing_; }

    void rebuild() {
        // The state belongs to the page and may go before the sheet does; the sheet then stays as
        // it was last drawn.
        if (!st_) return;
        while (QLayoutItem* it = col_->takeAt(0)) {
            if (QWidget* w = it->widget()) {
                // A rebuild may be started by the tap of a button that is being removed here, so
                // the old widgets are only hidden now and deleted later. Without a name they can't
                // be found in place of their successors.
                w->hide();
                w->setObjectName(QString());
                w->deleteLater();
            }
            delete it;
        }
        const AppTokens& t = tk(this);
        // The row is looked up anew so that a reload shows in an open sheet. If the id is no
        // longer in the state's list, or nothing is loaded, the row from the opening is used.
        const BranchRow row = st_->rowById(sheetRow_.i("id")).value_or(sheetRow_);
        col_->addWidget(sheetRowHead(row, t));
        col_->addWidget(statsRow(row, t));
        if (editing_) buildEdit(row, t);
        else buildButtons(row, t);
        if (isVisible())
            for (int i = 0; i < col_->count(); ++i)
                if (QWidget* w = col_->itemAt(i)->widget()) w->show();
        // Buttons, notes and the edit form differ in height, so the sheet has to be laid out again
        // after each rebuild.
        if (Navigator* n = Navigator::of(this)) n->relayout();
    }

private:
    void buildButtons(const BranchRow& row, const AppTokens& t) {
        QPointer<BranchSheet> self(this);
        QPointer<BranchesState> st(st_);
        const BranchBusy busy = st_->busy;
        // sheetButtons() decides which entries there are, their order and which are enabled; the
        // loop turns them into widgets. An entry that is not enabled keeps its place but gets no
        // tap handler. The two notes add their own widget and continue, because the code after the
        // switch needs a button.
        for (const SheetEntry& e : sheetButtons(row, st_->info, busy)) {
            DsButton* b = nullptr;
            switch (e.kind) {
            case SheetButton::switchTo:
                // A running switch shows in the label, while reopening and closing show it through
                // the button's loading state.
                b = new DsButton(busy == BranchBusy::switching ? bt("branchSwitching") : bt("branchSwitchTo"));
                b->setIcon(QStringLiteral("swap_horiz"));
                b->setObjectName(QStringLiteral("branchSheetSwitch"));
                if (e.enabled) b->setOnTap([self, st, row] {
                    if (self && st) async::detach(st->_go(self, row), QStringLiteral("branch switch"));
                });
                break;
            case SheetButton::reopen:
                b = new DsButton(bt("branchReopen"));
                b->setObjectName(QStringLiteral("branchSheetReopen"));
                b->setLoading(busy == BranchBusy::reopen);
                if (e.enabled) b->setOnTap([self, st, row] {
                    if (self && st) async::detach(st->_reopen(self, row), QStringLiteral("branch reopen"));
                });
                break;
            case SheetButton::capNote:
                // Needs info to be set, since it is dereferenced here: sheetButtons() must give
                // this entry only when the branches have been loaded.
                col_->addWidget(warnNote(blockNote(*st_->info, true), "branchSheetCapNote", t));
                continue;
            case SheetButton::rename:
                b = new DsButton(bt("branchEditTitle"), {}, DsButtonKind::outline);
                b->setIcon(QStringLiteral("edit"));
                b->setObjectName(QStringLiteral("branchSheetRename"));
                if (e.enabled) b->setOnTap([self, row] {
                    if (!self) return;
                    // The form is filled from the row once, on entering edit mode. Later rebuilds
                    // take the typed text from these two members, so a reload or a busy change in
                    // the middle of editing does not undo it.
                    self->editName_ = row.s("name");
                    self->editAddress_ = row.sN("address").value_or(QString());
                    self->editing_ = true;
                    self->rebuild();
                });
                break;
            case SheetButton::close:
                b = new DsButton(bt("branchClose"), {}, DsButtonKind::danger);
                b->setIcon(QStringLiteral("close"));
                b->setObjectName(QStringLiteral("branchSheetClose"));
                b->setLoading(busy == BranchBusy::close);
                if (e.enabled) b->setOnTap([self, st, row] {
                    if (self && st) async::detach(st->_close(self, row), QStringLiteral("branch close"));
                });
                break;
            case SheetButton::pendingNote:
                col_->addWidget(warnNote(bt("branchPendingNote"), "branchSheetPendingNote", t));
                continue;
            }
            b->setExpand(true);
            col_->addWidget(b);
        }
    }

    // Builds the edit form from editName_ and editAddress_, not from the row. The row decides only
    // the wording, which speaks of the shop for the main one and of a branch otherwise, and is
    // passed on when saving.
    void buildEdit(const BranchRow& row, const AppTokens&) {
        QPointer<BranchSheet> self(this);
        QPointer<BranchesState> st(st_);
        const bool main = row.b("is_main");
        QLineEdit* nameEdit = nullptr;
        col_->addWidget(field(main ? bt("shopName") : bt("branchName"), main ? bt("phShopName") : bt("branchNamePh"),
                              editName_, kNameMax, "branchEditName", [self](const QString& v) {
                                  if (!self) return;
                                  self->editName_ = v;
                                  self->syncSave();
                              }, &nameEdit));
        // Unlike the name, the address does not call syncSave(): it may be empty, so it has no
        // bearing on whether saving is allowed.
        col_->addWidget(field(bt("address"), bt("phAddress"), editAddress_, kAddressMax, "branchEditAddress",
                              [self](const QString& v) {
                                  if (self) self->editAddress_ = v;
                              }));
        save_ = new DsButton(bt("save"));
        save_->setIcon(QStringLiteral("check"));
        save_->setObjectName(QStringLiteral("branchEditSave"));
        save_->setExpand(true);
        save_->setLoading(st_->busy == BranchBusy::edit);
        // The two texts are read from the sheet at the moment of the tap. The handler can thus be
        // made once per build and still sends what was typed afterwards.
        saveTap_ = [self, st, row] {
            if (self && st)
                async::detach(st->_saveEdit(self, row, self->editName_, self->editAddress_), QStringLiteral("branch rename"));
        };
        syncSave();
        col_->addWidget(save_);
        auto* cancel = new DsButton(bt("cancel"), {}, DsButtonKind::ghost);
        cancel->setObjectName(QStringLiteral("branchEditCancel"));
        cancel->setExpand(true);
        // While a request runs there is no way back to the buttons, so the form stays until the
        // request has ended.
        if (st_->busy == BranchBusy::none) cancel->setOnTap([self] {
            if (!self) return;
            self->editing_ = false;
            self->rebuild();
        });
        col_->addWidget(cancel);
        // The focus is set on the next turn of the event loop, when the field has been added and
        // shown. The editor is also the timer's context object, so nothing runs if a further
        // rebuild has deleted it.
        if (nameEdit) QTimer::singleShot(0, nameEdit, [nameEdit] { nameEdit->setFocus(); });
    }

    // Saving is offered only while nothing runs and the name holds more than spaces: "  " trims to
    // an empty text and takes the handler away. It is called at the end of each build and on each
    // change of the name, without rebuilding the form, so the cursor stays where it is.
    void syncSave() {
        if (!save_ || !st_) return;
        const bool on = st_->busy == BranchBusy::none && !editName_.trimmed().isEmpty();
        save_->setOnTap(on ? saveTap_ : DsTap());
    }

    QPointer<BranchesState> st_;
    BranchRow sheetRow_;
    bool editing_ = false;
    QString editName_, editAddress_;
    QVBoxLayout* col_;
    // Guarded because each rebuild deletes the old button; it is null until the edit form has been
    // built.
    QPointer<DsButton> save_;
    DsTap saveTap_;
};

} // namespace

namespace {
// The phone header's add button inside its ping ring, in a holder that the
// header shows on every rebuild: the page shows and hides the ring inside it.
QWidget* gHeaderAdd = nullptr;
// This runs while the arguments of the page's base class are being made, before the page has
// members to store anything in. The ring is therefore passed through gHeaderAdd, from which the
// constructor takes it right after. Two pages must not be under construction at once, as they
// would share that pointer.
QWidget* headerAddButton() {
    auto* add = new DsIconButton(QStringLiteral("add"));
    // Its own size holds the 44-px circle and the room of its shadow.
    add->setFilled(true);
    add->setToolTip(bt("branchAdd"));
    add->setObjectName(QStringLiteral("branchHeaderAdd"));
    auto* ping = new Ping(add, {.radius = theme::radius::x5l, .spec = Glows::a2Ping()});
    ping->setObjectName(QStringLiteral("branchHeaderAddPing"));
    auto* holder = new QWidget;
    auto* lay = rowOf(holder, 0);
    lay->addWidget(ping);
    gHeaderAdd = ping;
    return holder;
}
} // namespace

BranchesPage::BranchesPage(QWidget* parent)
    : SubPage({.title = i18n::t(QStringLiteral("navBranches")), .actions = {headerAddButton()}, .body = new QWidget},
              parent) {
    setObjectName(QStringLiteral("branchesPage"));
    // Created with the page as its parent, so it ends with the page. The handlers below and in the
    // sheets hold it through a QPointer for that reason.
    state_ = new BranchesState(this);
    QPointer<BranchesPage> self(this);
    // Gives the state a way to open a branch's sheet without knowing the page.
    state_->openRow = [self](BranchRow row) {
        if (self) async::detach(self->_openRow(row), QStringLiteral("branch sheet"));
    };
    host_ = body();
    hostLay_ = column(host_, 0);
    // The host can get its new width separately from the page's own resize, and contentWidth() is
    // measured on the host, so its resize events are watched as well.
    host_->installEventFilter(this);
    headerAdd_ = gHeaderAdd;
    gHeaderAdd = nullptr;
    if (auto* add = headerAdd_->findChild<DsIconButton*>(QStringLiteral("branchHeaderAdd")))
        add->setOnTap([self] {
            if (self) self->state_->setAdding(true);
        });
    // Hidden until rebuild() finds loaded branches, a phone form and the right to create one.
    headerAdd_->hide();
    connect(state_, &BranchesState::changed, this, &BranchesPage::rebuild);
    // Typing must not rebuild the page, which would replace the field being typed in; it only
    // updates the create buttons.
    connect(state_, &BranchesState::formChanged, this, &BranchesPage::syncCreate);
}

// The page is built on its first show, when the window it measures is known, and before the load
// starts, so that the loading view is there at once. Later shows neither build nor load again.
// loadStarted_ is set before the coroutine starts, so a second show during the load does not start
// another.
void BranchesPage::showEvent(QShowEvent* e) {
    SubPage::showEvent(e);
    if (!built_) rebuild();
    if (!loadStarted_) {
        loadStarted_ = true;
        async::detach(state_->_reload(), QStringLiteral("branches load"));
    }
}

void BranchesPage::resizeEvent(QResizeEvent* e) {
    SubPage::resizeEvent(e);
    // Before the first build there is no layout to compare with, and showEvent() will measure for
    // itself.
    if (!built_) return;
    const bool desk = branches_rules::deskForm(window()->width());
    const bool grid = state_->info && gridLayout(contentWidth());
    // Only a change of form is worth a rebuild; within one form the layouts follow the width by
    // themselves. Without loaded info grid is false, which matches the value rebuild() sets for
    // the loading and error views.
    if (desk != desk_ || grid != grid_) rebuild();
}

bool BranchesPage::eventFilter(QObject* o, QEvent* e) {
    if (o == host_ && e->type() == QEvent::Resize && built_ && state_->info) {
        const bool grid = gridLayout(contentWidth());
        // Deferred to the next turn because the host is in the middle of its own resize here and
        // rebuild() changes its layout. With the page as context object, the call is dropped if
        // the page goes first.
        if (grid != grid_ || branches_rules::deskForm(window()->width()) != desk_) QTimer::singleShot(0, this, [this] { rebuild(); });
    }
    return SubPage::eventFilter(o, e);
}

// The 32 are the side margins of 16 that rebuild() puts round the content. A host 500 wide gives
// 468, or less if maxWidth() is smaller; one narrower than 32 gives 0. The result depends on
// desk_, which has to be up to date before a call.
int BranchesPage::contentWidth() const {
    const int avail = std::max(0, host_->width() - 32);
    return std::min(avail, maxWidth(desk_));
}

void BranchesPage::rebuild() {
    built_ = true;
    // Set first, since contentWidth(), the header button and the body all depend on it.
    desk_ = branches_rules::deskForm(window()->width());
    // The old create buttons go away with the old content; newBranch() enters the new one.
    createButtons_.clear();
    if (content_) {
        // A hidden widget takes no room in the layout, so the old content does not share the host
        // with the new one until it is deleted. Deletion waits because the rebuild may come from a
        // tap inside that content.
        content_->hide();
        content_->deleteLater();
    }
    const AppTokens& t = tk(this);
    QWidget* next = nullptr;
    const auto& info = state_->info;
    // The header button belongs to the phone form and steps aside while the creation form is open.
    // In the desk form the add tile takes its place.
    headerAdd_->setVisible(info && !desk_ && info->canCreate() && !state_->adding);
    if (!info) {
        grid_ = false;
        // Without info an empty error text means that the load is still under way; any other text
        // turns the view into the error with its retry button.
        if (state_->loadError.isEmpty()) {
            next = new LoadingView(4);
            next->setObjectName(QStringLiteral("branchesLoading"));
        } else {
            QPointer<BranchesState> st(state_);
            auto* retry = new DsButton(bt("tryAgain"), [st] {
                if (st) st->retry();
            });
            retry->setObjectName(QStringLiteral("branchesRetry"));
            next = new EmptyState(QStringLiteral("store"), bt("loadFailed"), state_->loadError, retry);
            next->setObjectName(QStringLiteral("branchesError"));
        }
    } else {
        // Decided before loadedBody() is called, which reads grid_ to choose its form.
        grid_ = gridLayout(contentWidth());
        QWidget* inner = loadedBody(*info, contentWidth());
        auto* padded = new QWidget;
        auto* pl = column(padded, 0, QMargins(16, 12, 16, 24));
        pl->addWidget(new Constrained(inner, maxWidth(desk_)));
        QScrollArea* scroll = verticalScroller(nullptr, padded);
        scroll->setObjectName(QStringLiteral("branchesScroll"));
        QPointer<BranchesState> st(state_);
        // Pulling the list down awaits the same reload as the first show. The state is checked
        // because the gesture may outlast it.
        PullToRefresh::withSpinner(scroll, [st]() -> QCoro::Task<void> {
            if (st) co_await st->_reload();
        });
        next = scroll;
    }
    Q_UNUSED(t);
    content_ = next;
    hostLay_->addWidget(next);
    // Shown now, not on the next turn of the loop: a rebuild inside a tap is seen at once.
    if (host_->isVisible()) next->show();
}

// The list form puts the text, the cards and the creation form or the limit note in one column.
// The grid form gives the cards the stretching left side and keeps a column of 400 px on the right
// for the form or the note.
QWidget* BranchesPage::loadedBody(const BranchesInfo& info, int) {
    const AppTokens& t = tk(this);
    const QString infoText = btx("Har filial alohida do‘kondek ishlaydi: o‘z tovari, kassasi va xodimlari.",
                                 "Каждый филиал работает как отдельный магазин: свои товары, касса и сотрудники.");
    auto* page = new QWidget;
    page->setObjectName(grid_ ? QStringLiteral("branchesGrid") : QStringLiteral("branchesList"));
    if (!grid_) {
        auto* col = column(page, 0);
        col->addWidget(infoBox(infoText, false, t));
        for (const BranchRow& r : info.shops()) col->addWidget(card(r, false));
        // The desk form has no header button: the list ends with the add tile so that creation stays offered.
        if (desk_ && info.canCreate() && !state_->adding) col->addWidget(addTile());
        for (QWidget* w : newBranch(info, false)) col->addWidget(w);
        // The stretch takes up the spare height, so the cards keep their own and stay at the top.
        col->addStretch(1);
        return page;
    }
    auto* row = rowOf(page, 16);
    auto* left = new QWidget;
    auto* lc = column(left, 0);
    lc->addWidget(infoBox(infoText, true, t));
    lc->addWidget(pcGrid(info));
    lc->addStretch(1);
    row->addWidget(left, 1);
    auto* side = new QWidget;
    side->setObjectName(QStringLiteral("branchesSide"));
    side->setFixedWidth(400);
    auto* sc = column(side, 0);
    for (QWidget* w : newBranch(info, true)) sc->addWidget(w);
    sc->addStretch(1);
    row->addWidget(side, 0);
    return page;
}

QWidget* BranchesPage::pcGrid(const BranchesInfo& info) {
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("branchesPcGrid"));
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(theme::space::base);
    // No gap between rows here, because the cards bring a bottom margin of 10 of their own.
    g->setVerticalSpacing(0);
    QList<QWidget*> cells;
    for (const BranchRow& r : info.shops()) cells << card(r, true);
    if (info.canCreate()) cells << addTile();
    // An odd last cell keeps half the width beside an empty partner.
    if (cells.size() % 2 == 1) {
        auto* partner = new QWidget;
        partner->setObjectName(QStringLiteral("branchGridFiller"));
        cells << partner;
    }
    // Fills row by row. With four branches and the add tile there are five cells; the filler makes
    // six, and the add tile, index 4, lands in row 2, column 0. The equal stretches below keep
    // both columns the same width.
    for (int i = 0; i < cells.size(); ++i) g->addWidget(cells.at(i), i / 2, i % 2);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);
    return grid;
}

QWidget* BranchesPage::addTile() {
    const AppTokens& t = tk(this);
    auto* tile = new DashedTile(t.line);
    tile->setObjectName(QStringLiteral("branchAddTile"));
    tile->setMinimumHeight(200);
    // The bottom margin is 10 larger than the top one because the outline ends 11 px above the
    // bottom edge. At a height of 200 the content spans 16 to 174 and the outline 1 to 189, so
    // both are centred on 95.
    auto* lay = column(tile, 10, QMargins(16, 16, 16, 26));
    lay->addStretch(1);
    auto* circle = new TintBox(t.surface2, 22);
    circle->setFixedSize(44, 44);
    auto* cl = rowOf(circle, 0);
    auto* plus = new DsIcon(QStringLiteral("add"), 24);
    plus->setColor(t.accentStrong);
    cl->addWidget(plus, 0, Qt::AlignCenter);
    lay->addWidget(new Ping(circle, {.radius = theme::radius::x5l}), 0, Qt::AlignHCenter);
    auto* label = ds::plainLabel(bt("branchAdd"), DsType::text(15, {.color = t.muted, .weight = 600}));
    label->setAlignment(Qt::AlignCenter);
    lay->addWidget(label);
    lay->addStretch(1);
    QPointer<BranchesState> st(state_);
    // In the list form this opens the form below the cards. In the grid the form is on the side
    // anyway, whatever adding says.
    tile->setOnTap([st] {
        if (st) st->setAdding(true);
    });
    // In line with the cards' bodies, which keep room for their shadows.
    auto* holder = new QWidget;
    auto* hl = column(holder, 0, theme::cardShadowRoom());
    hl->addWidget(tile);
    holder->setObjectName(QStringLiteral("branchAddCell"));
    return holder;
}

// Builds the card of one branch for either form. In the list the switch button sits in the top
// line as a pill; in the grid (pc) that spot holds only a badge, and a full-width action stands at
// the bottom.
QWidget* BranchesPage::card(const BranchRow& r, bool pc) {
    const AppTokens& t = tk(this);
    const int64_t id = r.i("id");
    const bool current = r.b("current");
    const BranchBusy busy = state_->busy;
    QPointer<BranchesPage> self(this);
    QPointer<BranchesState> st(state_);

    auto* c = new DsCard;
    c->setObjectName(QStringLiteral("branchCard-%1").arg(id));
    c->setShadow(true);
    c->setRadius(24);
    c->setMargin(QMargins(0, 0, 0, 10));
    if (current) c->setBorder(t.accent, 2);
    auto* body = new QWidget;
    auto* col = column(body, 0);

    auto* line = new QWidget;
    auto* ll = rowOf(line, 12);
    ll->addWidget(branchIcon(r.b("is_main"), current, dimmed(r), t), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* name = new DsElidedText(r.s("name"), DsType::text(16, {.color = t.text, .weight = 700}));
    name->setObjectName(QStringLiteral("branchCardName"));
    texts->addWidget(name);
    QStringList parts;
    // The parts present are joined by a dot: the main shop with an address shows both, a branch
    // without an address gets no line at all.
    if (r.b("is_main")) parts << btx("Asosiy do‘kon", "Основной магазин");
    if (const QString a = address(r); !a.isEmpty()) parts << a;
    if (!parts.isEmpty()) {
        auto* sub = new DsElidedText(parts.join(QStringLiteral(" · ")), DsType::text(13, {.color = t.muted}));
        sub->setObjectName(QStringLiteral("branchCardSub"));
        texts->addWidget(sub);
    }
    ll->addLayout(texts, 1);
    QWidget* marker = nullptr;
    // One marker at most, the first that applies: being here beats blocked, and blocked beats
    // closed. What remains is a branch one can go to, which gets the pill in the list form.
    if (current) {
        auto* badge = new DsBadge(btx("shu yerda", "вы здесь"), QStringLiteral("accent"));
        marker = new GlowPulse(Glows::a2PingOk(), badge);
        marker->setObjectName(QStringLiteral("branchHereBadge"));
    } else if (r.b("blocked")) {
        marker = new DsBadge(bt("branchBlockedBadge"), QStringLiteral("bad"));
        marker->setObjectName(QStringLiteral("branchBlockedBadge"));
    } else if (r.b("closed")) {
        marker = new DsBadge(bt("branchClosedBadge"), QStringLiteral("muted"));
        marker->setObjectName(QStringLiteral("branchClosedBadge"));
    } else if (!pc) {
        // busy belongs to the whole page and not to one branch, so during a switch every pill
        // reads as switching and none takes a tap.
        auto* pill = new DsButton(busy == BranchBusy::switching ? bt("branchSwitching") : btx("O‘tish", "Перейти"), {},
                                  DsButtonKind::secondary);
        pill->setObjectName(QStringLiteral("branchPill-%1").arg(id));
        pill->setButtonHeight(40);
        if (busy == BranchBusy::none) pill->setOnTap([self, st, r] {
            if (self && st) async::detach(st->_go(self, r), QStringLiteral("branch switch"));
        });
        marker = pill;
    }
    if (marker) ll->addWidget(marker, 0, Qt::AlignVCenter);
    col->addWidget(line);
    col->addSpacing(theme::space::base);
    col->addWidget(statsRow(r, t));

    if (pc) {
        // Pushes the action to the bottom edge, so the buttons of two cards side by side line up
        // when one card is taller.
        col->addStretch(1);
        col->addSpacing(theme::space::lg);
        QWidget* action = nullptr;
        if (current) {
            auto* here = new TintBox(t.okSoft, 14);
            here->setFixedHeight(44);
            auto* hl = rowOf(here, 0);
            auto* text = ds::plainLabel(btx("Shu yerdasiz", "Вы здесь"), DsType::text(15, {.color = t.okStrong, .weight = 700}));
            text->setAlignment(Qt::AlignCenter);
            hl->addWidget(text, 1);
            action = here;
        } else {
            DsButton* b = nullptr;
            // Only a switchable branch is switched to from here. For the others the button opens
            // the sheet: a closed one is labelled for reopening, but the reopening itself is done
            // from the sheet.
            if (switchable(r)) {
                b = new DsButton(busy == BranchBusy::switching ? bt("branchSwitching")
                                                               : btx("Shu do‘konga o‘tish", "Перейти в этот магазин"));
                if (busy == BranchBusy::none) b->setOnTap([self, st, r] {
                    if (self && st) async::detach(st->_go(self, r), QStringLiteral("branch switch"));
                });
            } else {
                const bool closed = r.b("closed");
                b = new DsButton(closed ? bt("branchReopen") : btx("Batafsil", "Подробнее"), {},
                                 closed ? DsButtonKind::primary : DsButtonKind::secondary);
                if (busy == BranchBusy::none) b->setOnTap([self, r] {
                    if (self) async::detach(self->_openRow(r), QStringLiteral("branch sheet"));
                });
            }
            b->setButtonHeight(44);
            b->setExpand(true);
            action = b;
        }
        action->setObjectName(QStringLiteral("branchGridAction-%1").arg(id));
        col->addWidget(action);
    }
    c->setChild(body);
    // Anywhere else on the card opens its sheet, whatever is under way.
    c->setOnTap([self, r] {
        if (self) async::detach(self->_openRow(r), QStringLiteral("branch sheet"));
    });
    return c;
}

// Returns what goes in the place for a new branch: the limit note when none may be created,
// nothing in the list form until adding is on, else the form. In the side column (aside) the form
// is always there and has no cancel button.
QList<QWidget*> BranchesPage::newBranch(const BranchesInfo& info, bool aside) {
    const AppTokens& t = tk(this);
    if (!info.canCreate()) return {warnNote(blockNote(info, false), "branchCapNote", t)};
    if (!aside && !state_->adding) return {};
    QPointer<BranchesState> st(state_);
    auto* c = new DsCard;
    c->setObjectName(aside ? QStringLiteral("branchSideForm") : QStringLiteral("branchForm"));
    c->setShadow(true);
    c->setRadius(24);
    c->setMargin(QMargins(0, 0, 0, 10));
    auto* body = new QWidget;
    auto* col = column(body, 12);
    col->addWidget(ds::plainLabel(aside ? btx("Filialni ochish", "Открыть филиал") : bt("branchAdd"),
                                  DsType::text(18, {.color = t.text, .weight = 700})));
    QLineEdit* nameEdit = nullptr;
    // The texts come from the state and go back to it on each keystroke, so they survive a rebuild
    // and a change between the list and the side form.
    col->addWidget(field(bt("branchName"), bt("branchNamePh"), state_->nameText, kNameMax,
                         aside ? "branchSideName" : "branchNewName", [st](const QString& v) {
                             if (st) st->setNameText(v);
                         }, &nameEdit));
    col->addWidget(field(bt("address"), bt("phAddress"), state_->addressText, kAddressMax,
                         aside ? "branchSideAddress" : "branchNewAddress", [st](const QString& v) {
                             if (st) st->setAddressText(v);
                         }));
    auto* create = new DsButton(bt("branchCreateBtn"));
    create->setObjectName(aside ? QStringLiteral("branchSideCreate") : QStringLiteral("branchCreate"));
    create->setIcon(aside ? QStringLiteral("add") : QStringLiteral("check"));
    create->setExpand(true);
    createButtons_ << create;
    col->addWidget(create);
    if (!aside) {
        auto* cancel = new DsButton(bt("cancel"), {}, DsButtonKind::ghost);
        cancel->setObjectName(QStringLiteral("branchCancel"));
        cancel->setExpand(true);
        // Leaving the form is ruled out only while the creation itself runs; other work does not
        // block it.
        if (state_->busy != BranchBusy::create) cancel->setOnTap([st] {
            if (st) st->setAdding(false);
        });
        col->addWidget(cancel);
        // Only the form opened on request takes the focus. The side form is always present and
        // would otherwise draw the focus on every rebuild.
        if (nameEdit && state_->busy == BranchBusy::none)
            QTimer::singleShot(0, nameEdit, [nameEdit] { nameEdit->setFocus(); });
    }
    c->setChild(body);
    // Gives the new button its loading state and its tap handler, which have not been set above.
    syncCreate();
    return {c};
}

// Brings the create buttons in line with the state, both after a build and while typing. A button
// that may not be used gets an empty handler. The entries are guarded pointers, so a deleted
// button is skipped.
void BranchesPage::syncCreate() {
    QPointer<BranchesState> st(state_);
    for (const QPointer<DsButton>& b : createButtons_) {
        if (!b) continue;
        b->setLoading(state_->busy == BranchBusy::create);
        b->setOnTap(state_->canCreateNow() ? DsTap([st] {
            if (st) async::detach(st->_create(), QStringLiteral("branch create"));
        })
                                           : DsTap());
    }
}

// Opens the sheet of a branch and completes when it has closed. The row is taken by value, because
// the coroutine outlives the call and the card it came from may be rebuilt meanwhile.
QCoro::Task<void> BranchesPage::_openRow(BranchRow row) {
    QPointer<BranchesPage> self(this);
    QPointer<BranchesState> st(state_);
    QPointer<BranchSheet> sheet;
    Route* r = sheets::openSheet(this, [&sheet, st, row](QWidget*) -> QWidget* {
        if (!st) return nullptr;
        auto* s = new BranchSheet(st.data(), row);
        sheet = s;
        return s;
    });
    if (!r) co_return;
    // Dismissible only while nothing runs.
    r->setWillPop([st] { return !st || st->busy == BranchBusy::none; });
    // Tells this sheet from a later one. If sheet 2 opens before the wait for sheet 1 has ended,
    // sheetNo_ is 2 when sheet 1 resumes with mine at 1, and the callback that now serves sheet 2
    // is left in place.
    const int mine = ++sheetNo_;
    // From here on the state can redraw the sheet; once the sheet has been deleted the call does
    // nothing.
    state_->sheetRefresh = [sheet] {
        if (sheet) sheet->rebuild();
    };
    // Held for the whole wait, because the awaiter has only a bare pointer to it.
    std::shared_ptr<RouteState> rs = r->state();
    RouteAwaiter closed{rs.get()};
    co_await closed;
    if (self && self->sheetNo_ == mine && st) st->sheetRefresh = nullptr;
}

// Fills the page with a given result instead of loading one. loadStarted_ is set first, so the
// first show does not start a load that would replace it. No info together with an empty error
// shows the loading view.
void BranchesPage::preload(std::optional<BranchesInfo> info, const QString& loadError) {
    loadStarted_ = true;
    state_->info = std::move(info);
    state_->loadError = loadError;
    rebuild();
}

// Makes the sheet's content without a route around it. It has no parent, so the caller takes it
// over, and it is not entered in sheetRefresh, so state changes do not redraw it.
QWidget* BranchesPage::sheetContent(BranchRow row) { return new BranchSheet(state_, std::move(row)); }
