/*
 * Builds the page where a shop owner sees the staff, adds an employee and edits permissions. The
 * page keeps little data itself: a state object holds the list, the form's texts and the
 * selection, and each change of it or of the session leads to rebuild(), which throws the body
 * away and makes a new one. A narrow page gets one scrolling column; a wide one with employees
 * gets a list beside a permission pane. The permission editor is the one widget carried from body
 * to body, so unsaved choices survive. Callbacks hold QPointers, since they may run after the page
 * has gone.
 */
#include "screens/profile/employees_view.h"

#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/models/shop.h"
#include "core/session.h"
#include "screens/profile/profile_widgets.h"
#include "screens/profile/staff_card.h"
#include "screens/profile/staff_perm_editor.h"
#include "shell/tour_keys.h"
#include "ui/anim/glow.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/glyph.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/row_list.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

using namespace employees_view;

namespace {

QString et(const char* key) { return i18n::t(QString::fromLatin1(key)); }
// Both texts are read as UTF-8 because the literals hold Cyrillic and other letters outside
// Latin-1; reading them with fromLatin1, as et() does for its plain keys, would garble them.
QString etx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// Shown by the tiles and the desk pane when an employee has no role. The table does not use it:
// there the second line is left out and the name is centred.
const QString kNoRole = QStringLiteral("PIN ••••");
// A fixed text, the same for every employee and not derived from a PIN, so the column gives
// nothing away, not even a length.
const QString kPinMask = QStringLiteral("•• ••");

// The unit word is asked for with the same count, so that its form can follow the number.
QString countText(const Employee& e) { return QString::number(permCount(e)) + QLatin1Char(' ') + countUnit(permCount(e)); }

QWidget* gap(int h) {
    auto* w = new QWidget;
    w->setFixedHeight(h);
    return w;
}

// Adds space above a widget by wrapping it, because the page's lists take plain widgets and have
// no spacing of their own to set per item. The returned holder owns the widget.
QWidget* withTop(QWidget* w, int top) {
    auto* holder = new QWidget;
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(0, top, 0, 0);
    l->setSpacing(0);
    l->addWidget(w);
    return holder;
}

// ---- the table --------------------------------------------------------------------------------

constexpr int kInset = 16;
// The status column does not stretch with the table. The other three share what is left after this
// width and both insets.
constexpr int kStatusW = 120;

// The left edge of each column in the painter's coordinates, and the right edge of the last. A
// column's width is the next edge minus its own.
struct Columns {
    qreal name, pin, perms, status, right;
};
// Splits the free width into nine parts: five for the name, two for the PIN, two for the
// permissions. At a width of 872 the free part is 872 - 32 - 120 = 720, one part is 80, and the
// edges are 16, 416, 576, 736 and 856. The header and the rows both call this, which keeps them
// aligned. A table narrower than the fixed parts gets zero-wide columns instead of negative ones.
Columns columnsOf(const QRectF& r) {
    const qreal flex = std::max<qreal>(0, r.width() - 2 * kInset - kStatusW) / 9.0;
    const qreal x = r.left() + kInset;
    return {x, x + 5 * flex, x + 7 * flex, x + 9 * flex, r.right() - kInset};
}

// Paints a whole table row by hand, so a row costs no widgets. The selection is fixed when the
// delegate is made; a new selection shows because the page builds a new table for it.
class TableDelegate : public QStyledItemDelegate {
public:
    TableDelegate(std::function<std::optional<QString>(const Employee&)> roleOf, std::optional<int64_t> selected,
                  QObject* parent)
        : QStyledItemDelegate(parent), roleOf_(std::move(roleOf)), selected_(selected) {}
    // The height must stay kRowHeight: the table sets its own fixed height from that constant
    // times the number of rows, and any other value here would cut rows off or leave a gap.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {100, EmployeeTable::kRowHeight};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        // The cast is unchecked, so this delegate may be set only on a view whose model is a
        // RowListModel of Employee. A row the model does not have gives null and is left blank.
        const auto* m = static_cast<const RowListModel<Employee>*>(index.model());
        const Employee* e = m->at(index.row());
        if (!e) return;
        const AppTokens& t = tk();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF r(opt.rect);
        // The 1-pixel divider above every row.
        p->fillRect(QRectF(r.left(), r.top(), r.width(), 1), t.line);
        // The content is centred below the divider, so its area starts one pixel down.
        const QRectF body = r.adjusted(0, 1, 0, 0);
        if (selected_ && e->id() == *selected_) {
            p->fillRect(body, t.accentSoft);
            p->fillRect(QRectF(body.left(), body.top(), 3, body.height()), t.accent);
        }
        // With the columns of an 872-wide table the avatar covers 16 to 52, the text starts at 62,
        // and the name has 416 - 8 - 62 = 346 pixels before it is elided. The 8 keeps it off the
        // PIN column. When the columns collapse the room would be negative, hence the floor at
        // zero.
        const Columns c = columnsOf(r);
        const QRectF av(c.name, body.top() + (body.height() - 36) / 2, 36, 36);
        EmpAvatar::paint(*p, av, avatarLetter(e->name()), e->isActive());
        const qreal tx = av.right() + 10;
        const qreal room = std::max<qreal>(0, c.pin - 8 - tx);
        const std::optional<QString> role = roleOf_ ? roleOf_(*e) : std::nullopt;
        p->setFont(DsType::font(14, 600));
        p->setPen(t.text);
        // With a role the name takes a 20-pixel band and the role stands right under it, from 30
        // to 48. Without one the name gets the full height and so sits in the middle.
        const QRectF nameBox(tx, role ? body.top() + 10 : body.top(), room, role ? 20 : body.height());
        p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(p->font()).elidedText(e->name(), Qt::ElideRight, room));
        if (role) {
            p->setFont(DsType::font(12, 400));
            p->setPen(t.muted);
            p->drawText(QRectF(tx, body.top() + 30, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetricsF(p->font()).elidedText(*role, Qt::ElideRight, room));
        }
        p->setFont(DsType::font(14, 600, true));
        p->setPen(t.muted);
        p->drawText(QRectF(c.pin, body.top(), c.perms - c.pin, body.height()), Qt::AlignLeft | Qt::AlignVCenter, kPinMask);
        p->setPen(t.text);
        p->drawText(QRectF(c.perms, body.top(), c.status - c.perms, body.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    countText(*e));
        // The pill is as wide as its word needs, but no wider than the status column: a word
        // needing 130 pixels is drawn in a pill of 120, so it cannot run past the right inset.
        const qreal pw = StaffStatusPill::widthFor(e->isActive());
        StaffStatusPill::paint(*p, QRectF(c.status, body.top() + (body.height() - 28) / 2, std::min<qreal>(pw, kStatusW), 28),
                               e->isActive());
        p->restore();
    }

private:
    std::function<std::optional<QString>(const Employee&)> roleOf_;
    std::optional<int64_t> selected_;
};

// ---- a tile -----------------------------------------------------------------------------------

QWidget* employeeTile(const Employee& e, const QString& role, std::function<void()> onTap, bool ping) {
    const AppTokens& t = tk();
    auto* c = new DsCard;
    c->setObjectName(QStringLiteral("employeeTile-%1").arg(e.id()));
    c->setPadding(QMargins(14, 12, 14, 12));
    c->setMargin(QMargins(0, 0, 0, 8));
    auto* body = new QWidget;
    auto* l = new QHBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(theme::space::base);
    l->addWidget(new EmpAvatar(e.name(), e.isActive(), 44), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* name = new DsElidedText(e.name(), DsType::text(16, {.color = t.text, .weight = 700}));
    name->setObjectName(QStringLiteral("employeeTileName"));
    texts->addWidget(name);
    auto* sub = new DsElidedText(role + QStringLiteral(" · ") + QString::number(permCount(e)) + QLatin1Char(' ') +
                                     et("permSelected"),
                                 DsType::text(13, {.color = t.muted}));
    sub->setMaxLines(2);
    sub->setObjectName(QStringLiteral("employeeTileSub"));
    texts->addWidget(sub);
    l->addLayout(texts, 1);
    auto* pill = new StaffStatusPill(e.isActive());
    auto* glow = new GlowPulse(e.isActive() ? Glows::a2PingOk() : Glows::a2PingBad(), pill,
                               GlowPulse::Opts{.enabled = ping});
    glow->setObjectName(QStringLiteral("employeeTilePing"));
    // The flag is also kept as a property, so that it can be read from the outside by object name.
    glow->setProperty("pulsing", ping);
    l->addWidget(glow, 0, Qt::AlignVCenter);
    c->setChild(body);
    c->setOnTap(std::move(onTap));
    return c;
}

// The header's add button inside its ping ring; the page takes it from here after the header is built.
QWidget* gHeaderAdd = nullptr;
// Runs while the base class is being constructed, as part of its options, when the page's members
// do not exist yet. That is why the button gets no tap handler here and its ring is passed through
// gHeaderAdd. The page's constructor collects it and attaches the handlers.
QWidget* headerAddButton() {
    auto* add = new DsIconButton(QStringLiteral("add"));
    add->setFilled(true);
    add->setToolTip(et("addEmployee"));
    add->setObjectName(QStringLiteral("employeesHeaderAdd"));
    auto* ping = new Ping(add, {.radius = theme::radius::x5l, .spec = Glows::a2Ping()});
    auto* holder = new QWidget;
    auto* lay = new QHBoxLayout(holder);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(ping);
    // The ring is stored, not the holder or the button: hiding it later hides the button and the
    // pulse together, while the holder stays in the header.
    gHeaderAdd = ping;
    return holder;
}

} // namespace

// ---- avatar and pill --------------------------------------------------------------------------

EmpAvatar::EmpAvatar(const QString& name, bool active, int size, QWidget* parent)
    : QWidget(parent), letter_(avatarLetter(name)), active_(active), size_(size) {
    setObjectName(QStringLiteral("empAvatar"));
    setFixedSize(size, size);
}

// Shared by the widget and the table's delegate, so an avatar looks the same in both. Corner and
// letter scale with the width: at 36 pixels the radius is 11.52 and the font size 14.4. The
// painter's state is saved and restored because the delegate goes on drawing with it.
void EmpAvatar::paint(QPainter& p, const QRectF& r, const QString& letter, bool active) {
    const AppTokens& t = tk();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const qreal radius = 0.32 * r.width();
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, active ? t.accentSoft : t.surface2);
    p.setFont(DsType::font(0.4 * r.width(), 700));
    p.setPen(active ? t.accentStrong : t.muted);
    p.drawText(r, Qt::AlignCenter, letter);
    p.restore();
}

void EmpAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), letter_, active_);
}

StaffStatusPill::StaffStatusPill(bool active, QWidget* parent) : QWidget(parent), active_(active) {
    setObjectName(QStringLiteral("staffStatusPill"));
    setFixedSize(sizeHint());
}

QString StaffStatusPill::text() const { return (active_ ? et("employeeActive") : et("employeeBlocked")).toLower(); }

// Measures with the font and the lower-cased text that paint() uses; changing one without the
// other would cut the word or set it off balance. The 24 is 12 pixels of space on each side.
qreal StaffStatusPill::widthFor(bool active) {
    const QString s = (active ? et("employeeActive") : et("employeeBlocked")).toLower();
    return QFontMetricsF(DsType::font(12, 700)).horizontalAdvance(s) + 24;
}

// Rounded up, since cutting the fraction off would make the widget narrower than its text needs.
QSize StaffStatusPill::sizeHint() const { return {int(std::ceil(widthFor(active_))), 28}; }

void StaffStatusPill::paint(QPainter& p, const QRectF& r, bool active) {
    const AppTokens& t = tk();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor strong = active ? t.okStrong : t.badStrong;
    const QColor soft = active ? t.okSoft : t.badSoft;
    // A 1-pixel pen is centred on its path, so the outline is moved in by half a pixel. Otherwise
    // half of the stroke would fall outside the rectangle and be clipped by the widget.
    const QRectF b = r.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme::withOpacity(strong, 0.35), 1));
    p.setBrush(soft);
    p.drawRoundedRect(b, b.height() / 2, b.height() / 2);
    p.setFont(DsType::font(12, 700));
    p.setPen(strong);
    p.drawText(r, Qt::AlignCenter, (active ? et("employeeActive") : et("employeeBlocked")).toLower());
    p.restore();
}

void StaffStatusPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), active_);
}

// ---- the list block ---------------------------------------------------------------------------

EmployeeListBlock::EmployeeListBlock(QList<Employee> rows, EmployeesState* st, std::function<void(const Employee&)> open,
                                     QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)), st_(st), open_(std::move(open)) {
    // Starts with the tiles because the width is not known yet. The first resize event swaps in
    // the table if there is room for it.
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    lay_->setSpacing(0);
    build(false);
}

// Rebuilds only when the width crosses the limit, so dragging the window within one layout does
// not make new widgets at each step.
void EmployeeListBlock::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const bool w = e->size().width() >= EmployeesView::kTableFrom;
    if (w != wide_) build(w);
}

// Replaces the child with a table or a column of tiles. The old child is hidden at once, because
// deleteLater leaves it alive until control is back in the event loop and both would show until
// then.
void EmployeeListBlock::build(bool wide) {
    wide_ = wide;
    if (child_) {
        child_->hide();
        child_->deleteLater();
    }
    // The table asks for roles when it paints, which can be after the state has gone, so it gets a
    // guarded pointer. The tiles need the role only now, while they are built.
    QPointer<EmployeesState> st(st_);
    if (wide) {
        child_ = new EmployeeTable(
            rows_, [st](const Employee& e) { return st ? st->_roleOf(e) : std::nullopt; }, open_, std::nullopt);
    } else {
        child_ = new QWidget;
        auto* col = new QVBoxLayout(child_);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        for (int i = 0; i < rows_.size(); ++i) {
            const Employee e = rows_.at(i);
            const auto role = st_ ? st_->_roleOf(e) : std::nullopt;
            // The handler and the employee are copied into the tile's closure, so a tap does not
            // reach back into this block or its list.
            auto open = open_;
            // Only the first two pulse: a long list of glowing pills would cost the whole day's CPU.
            col->addWidget(employeeTile(e, role.value_or(kNoRole), [open, e] { open(e); }, i < 2));
        }
    }
    lay_->addWidget(child_);
    // A widget added to a parent already on screen is not visible right away, so it is shown by
    // hand. Before the first show this is not needed: the child appears with its parent.
    if (isVisible()) child_->show();
}

// ---- the table widget -------------------------------------------------------------------------

EmployeeTable::EmployeeTable(QList<Employee> employees, std::function<std::optional<QString>(const Employee&)> roleOf,
                             std::function<void(const Employee&)> onTap, std::optional<int64_t> selectedId,
                             QWidget* parent)
    : QWidget(parent), rows_(std::move(employees)), roleOf_(std::move(roleOf)), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("employeesTable"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new DsCard;
    card->setPadding(0);
    auto* inner = new QWidget;
    auto* lay = new QVBoxLayout(inner);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // Paints the column titles with the same column edges as the rows. They line up because the
    // header and the list lie in one layout without margins and the list has no vertical scroll
    // bar taking width. The titles are looked up at each paint.
    auto* head = new PaintedBox([](QPainter& p, const QRectF& r) {
        const AppTokens& t = tk();
        const Columns c = columnsOf(r);
        p.setFont(DsType::font(12, 600));
        p.setPen(t.muted);
        p.drawText(QRectF(c.name, r.top(), c.pin - c.name, r.height()), Qt::AlignLeft | Qt::AlignVCenter, etx("Ismi", "Имя"));
        p.drawText(QRectF(c.pin, r.top(), c.perms - c.pin, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   etx("PIN-kod", "PIN-код"));
        p.drawText(QRectF(c.perms, r.top(), c.status - c.perms, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   etx("Ruxsatlar", "Права"));
        p.drawText(QRectF(c.status, r.top(), c.right - c.status, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   etx("Holat", "Статус"));
    });
    head->setFixedHeight(kHeadHeight);
    lay->addWidget(head);
    auto* model = new RowListModel<Employee>([](const Employee& e, int role) -> QVariant {
        if (role != Qt::DisplayRole) return {};
        return e.name();
    });
    // The model gets the same rows in the same order as rows_. tapRow() and rowTexts() look
    // employees up by row number in rows_, so sorting or filtering the model alone would open the
    // wrong person.
    model->setRows(rows_);
    view_ = new PaintedListView({.pixelScroll = false, .verticalBar = Qt::ScrollBarAlwaysOff});
    view_->setObjectName(QStringLiteral("employeesTableView"));
    // A view does not take ownership of its model, so the model is made a child of it. The
    // delegate gets the same parent, and all three go together.
    model->setParent(view_);
    view_->setModel(model);
    view_->setItemDelegate(new TableDelegate(roleOf_, selectedId, view_));
    // The list is made tall enough for all its rows and never scrolls itself; the page around it
    // does the scrolling.
    view_->setFixedHeight(int(rows_.size()) * kRowHeight + 4);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(view_, &QListView::clicked, this, [this](const QModelIndex& idx) { tapRow(idx.row()); });
    lay->addWidget(view_);
    card->setChild(inner);
    outer->addWidget(card);
}

// Gives a row as text in column order, since the painted cells are not widgets that could be read.
// A missing role becomes an empty string, so there are always five entries; a row out of range
// gives an empty list.
QStringList EmployeeTable::rowTexts(int row) const {
    if (row < 0 || row >= rows_.size()) return {};
    const Employee& e = rows_.at(row);
    const auto role = roleOf_ ? roleOf_(e) : std::nullopt;
    return {e.name(), role.value_or(QString()), kPinMask, countText(e), (e.isActive() ? et("employeeActive") : et("employeeBlocked")).toLower()};
}

// The row is checked before use: an invalid index has row -1, and without a handler a tap does
// nothing.
void EmployeeTable::tapRow(int row) {
    if (row < 0 || row >= rows_.size() || !onTap_) return;
    onTap_(rows_.at(row));
}

// ---- the page ---------------------------------------------------------------------------------

EmployeesView::EmployeesView(QWidget* parent)
    : SubPage({.title = et("navEmployees"), .actions = {headerAddButton()}, .body = new QWidget}, parent) {
    setObjectName(QStringLiteral("employeesView"));
    state_ = new EmployeesState(this);
    host_ = body();
    hostLay_ = new QVBoxLayout(host_);
    hostLay_->setContentsMargins(0, 0, 0, 0);
    // Taken and cleared at once, so the global never keeps a pointer to the button of a page that
    // has been closed.
    headerAdd_ = gHeaderAdd;
    gHeaderAdd = nullptr;
    QPointer<EmployeesState> st(state_);
    if (auto* add = headerAdd_->findChild<DsIconButton*>(QStringLiteral("employeesHeaderAdd")))
        add->setOnTap([st] {
            if (st) st->setFormOpen(true);
        });
    TourTarget::attach(headerAdd_, QStringLiteral("employees-add"), {.onTap = [st] {
                           if (st) st->_tourOpenForm();
                       }});
    // Hidden until the first rebuild knows which body is used and whether the form is open.
    headerAdd_->hide();
    connect(state_, &EmployeesState::changed, this, &EmployeesView::rebuild);
    connect(&Session::instance(), &Session::changed, this, &EmployeesView::rebuild);
}

// The body is built before the load starts, so the page has something to show while it waits. Both
// steps happen once; showing the page again neither rebuilds nor reloads it.
void EmployeesView::showEvent(QShowEvent* e) {
    SubPage::showEvent(e);
    if (!built_) rebuild();
    if (!loadStarted_) {
        loadStarted_ = true;
        async::detach(state_->_load(), QStringLiteral("staff load"));
    }
}

void EmployeesView::resizeEvent(QResizeEvent* e) {
    SubPage::resizeEvent(e);
    // The switch waits for the next turn of the event loop, because replacing the body inside its
    // own resize would change the layout while it is being worked out. The width is tested again
    // there: several resizes can queue several calls, and after the first rebuild the rest find
    // nothing to do. With the page as context, a call is dropped when the page is destroyed.
    if (built_ && wantsDesk() != desk_) QTimer::singleShot(0, this, [this] {
            if (wantsDesk() != desk_) rebuild();
        });
}

// Takes the place of the load on first show: with loadStarted_ set, showEvent() no longer starts
// one. A catalogue given here goes to each editor the pane makes.
void EmployeesView::preload(std::optional<PermCatalog> editorCatalog) {
    loadStarted_ = true;
    editorCatalog_ = std::move(editorCatalog);
    rebuild();
}

// An empty list takes the phone body at any width, because the skeleton and the empty notice are
// built only there and the desk pane needs an employee to show.
bool EmployeesView::wantsDesk() const { return host_->width() >= kDeskFrom && !state_->_employees.isEmpty(); }

void EmployeesView::rebuild() {
    // A name field exists only while the form is on the page, so the old pointer tells whether the
    // form was open before this rebuild. It must be read before the pointers are cleared below.
    const bool wasOpen = nameEdit_ != nullptr;
    // Made from the old body before that is discarded and applied once the new one is in place.
    // The names must match the object names given to the phone list, the desk's left list and the
    // pane's scroller.
    const ViewCarry carry(content_, {QStringLiteral("employeesPhone"), QStringLiteral("employeesDeskLeft"),
                                     QStringLiteral("employeesPaneScroll")});
    built_ = true;
    desk_ = wantsDesk();
    // The header button is hidden exactly when the desk body carries its own.
    headerAdd_->setVisible(!state_->_formOpen && !desk_);
    // The old body is deleted later, not here. A rebuild can come from a tap inside it, whose
    // handler may still be running, and deskPane() must first move the kept editor out, or it
    // would be destroyed along with its old parent.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    nameEdit_ = nullptr;
    pinEdit_ = nullptr;
    QWidget* next = desk_ ? _pcBody() : phoneBody();
    content_ = next;
    hostLay_->addWidget(next);
    if (host_->isVisible()) next->show();
    // Moving a widget to a new parent makes it invisible in Qt, so an editor carried over has to
    // be shown again.
    if (editor_) editor_->show();
    carry.apply(next);
    // The name field takes the focus only when the form has just opened. On later rebuilds with
    // the form still open the focus would otherwise jump there, for example out of the PIN field.
    if (nameEdit_ && !wasOpen && !state_->_busy) {
        // The field shown then: a load landing before this turn builds the form again.
        QTimer::singleShot(0, this, [this] {
            if (nameEdit_) nameEdit_->setFocus();
        });
    }
}

// Returns the form as separate items for the page's list, or none while it is closed, so both
// bodies can append the result without asking. It also sets nameEdit_ and pinEdit_, which
// rebuild() relies on.
QList<QWidget*> EmployeesView::_form() {
    if (!state_->_formOpen) return {};
    const AppTokens& t = tk(this);
    QPointer<EmployeesState> st(state_);
    QList<QWidget*> out;

    auto* card = new DsCard;
    card->setPadding(QMargins(16, 16, 16, 16));
    card->setMargin(QMargins(0, 0, 0, 8));
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);
    col->addWidget(ds::plainLabel(et("addEmployee"), DsType::text(18, {.color = t.text, .weight = 700})));
    col->addWidget(new FieldLabel(et("name")));
    auto* nameBox = new InputBox;
    nameBox->setObjectName(QStringLiteral("employeesNameBox"));
    nameBox->edit()->setPlaceholderText(et("phEmployeeName"));
    nameBox->edit()->setMaxLength(80);
    // The text comes from the state, so a rebuild in the middle of typing does not lose it. It is
    // set before textChanged is connected, so filling the field is not reported back as an edit.
    nameBox->edit()->setText(state_->nameText);
    connect(nameBox->edit(), &QLineEdit::textChanged, state_, &EmployeesState::setNameText);
    connect(nameBox->edit(), &QLineEdit::returnPressed, state_, [st] {
        if (st) async::detach(st->_add(), QStringLiteral("employee add"));
    });
    col->addWidget(nameBox);
    nameEdit_ = nameBox->edit();
    TourTarget::attach(nameEdit_, QStringLiteral("employees-name"), {.controller = nameEdit_});

    col->addWidget(new FieldLabel(et("pinCode")));
    auto* pinBox = new InputBox;
    pinBox->setObjectName(QStringLiteral("employeesPinBox"));
    QLineEdit* pin = pinBox->edit();
    pin->setPlaceholderText(QStringLiteral("1234"));
    pin->setMaxLength(4);
    // The pattern accepts zero to four digits because a validator sees each step of the typing: an
    // empty field or "12" must pass on the way to "1234", while "12a" is refused. The input hint
    // below only suggests a keypad and restricts nothing.
    pin->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), pin));
    pin->setInputMethodHints(Qt::ImhDigitsOnly);
    DsType::mono(t.text, 18, 0.3, 600).applyTo(pin);
    pin->setText(state_->pinText);
    connect(pin, &QLineEdit::textChanged, state_, &EmployeesState::setPinText);
    connect(pin, &QLineEdit::returnPressed, state_, [st] {
        if (st) async::detach(st->_add(), QStringLiteral("employee add"));
    });
    col->addWidget(pinBox);
    pinEdit_ = pin;
    TourTarget::attach(pin, QStringLiteral("employees-pin"), {.controller = pin});
    card->setChild(body);
    TourTarget::attach(card, QStringLiteral("employees-form"));
    out << card;

    out << withTop(new DsSectionLabel(et("permPreset"), nullptr, QMargins(4, 0, 4, 6)), 8);
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, theme::space::sm);
    for (const QString& name : presetNames()) {
        const bool on = state_->_preset == name;
        // The name is the stored preset and is what the tap sends back; the label is only its
        // shown form. The chosen chip is told by comparing names, so at most the chips of that
        // name breathe.
        auto* chip = new DsChip(_presetLabel(name), on, [st, name] {
            if (st) st->setPreset(name);
        });
        chip->setObjectName(QStringLiteral("employeesPreset-") + name);
        if (on) chip->setBreathing(true);
        flow->addWidget(chip);
    }
    TourTarget::attach(chips, QStringLiteral("employees-presets"));
    out << chips;
    out << new ProfileHint(et("permHint"));

    auto* save = new DsButton(et("save"), [st] {
        if (st) async::detach(st->_add(), QStringLiteral("employee add"));
    });
    save->setIcon(QStringLiteral("check"));
    save->setButtonHeight(56);
    save->setExpand(true);
    save->setLoading(state_->_busy);
    TourTarget::attach(save, QStringLiteral("employees-save"));
    out << withTop(save, 8);

    // Made without a handler and given one only when no save is running, so a tap cannot close the
    // form under a request that is still on its way.
    auto* cancel = new DsButton(et("cancel"), {}, DsButtonKind::ghost);
    cancel->setButtonHeight(48);
    cancel->setExpand(true);
    if (!state_->_busy) cancel->setOnTap([st] {
            if (st) st->setFormOpen(false);
        });
    TourTarget::attach(cancel, QStringLiteral("employees-cancel"), {.onTap = [st] {
                           if (st) st->_tourCloseForm();
                       }});
    out << withTop(cancel, 6);
    if (!state_->_error.isEmpty()) {
        auto* err = new ProfileError(state_->_error);
        err->setObjectName(QStringLiteral("employeesError"));
        out << err;
    }
    out << gap(12);
    return out;
}

// The switch shows what the session's shop says. The handler ignores the new position and asks the
// state to toggle, so the next rebuild draws the value the shop has by then.
QWidget* EmployeesView::notifyGroup() {
    QPointer<EmployeesState> st(state_);
    auto* sw = new ProfileSwitch({.title = et("staffNotify"),
                                  .hint = et("staffNotifySub"),
                                  .value = profile_widgets::staffNotifyOn(Session::shop()),
                                  .onChanged = [st](bool) {
                                      if (st) async::detach(st->_toggleNotify(), QStringLiteral("staff notify"));
                                  },
                                  .busy = state_->_notifyBusy,
                                  .glow = Glows::a2Halo2()});
    sw->setObjectName(QStringLiteral("employeesNotify"));
    auto* g = new ProfileGroup({sw}, QMargins(0, 8, 0, 0));
    return g;
}

QList<QWidget*> EmployeesView::loginsBlock() {
    QList<QWidget*> out;
    out << withTop(new DsSectionLabel(et("staffLogins"), nullptr, QMargins(4, 0, 4, 6)), 16);
    if (state_->_logins.isEmpty()) {
        auto* h = new ProfileHint(et("staffNoLogins"));
        h->setObjectName(QStringLiteral("employeesNoLogins"));
        out << h;
        return out;
    }
    QList<QWidget*> rows;
    for (const EmployeeLogin& l : state_->_logins) {
        // An absent name and an empty one are treated alike: both give a dash, so the row keeps a
        // title.
        const QString who = l.employeeName().value_or(QString());
        auto* row = new ProfileRow({.icon = QStringLiteral("clock"),
                                    .title = who.isEmpty() ? QStringLiteral("—") : who,
                                    .value = format::fmtWhen(l.createdAt())});
        row->setObjectName(QStringLiteral("employeesLogin"));
        rows << row;
    }
    auto* g = new ProfileGroup(rows);
    g->setObjectName(QStringLiteral("employeesLogins"));
    out << g;
    return out;
}

QWidget* EmployeesView::phoneBody() {
    // The desk pane's editor is not shown here.
    if (editor_) {
        // The number is reset together with the pointer, so a return to the desk body builds a new
        // editor even for the same employee.
        editor_->deleteLater();
        editor_ = nullptr;
        editorFor_ = -1;
    }
    QPointer<EmployeesState> st(state_);
    QPointer<EmployeesView> self(this);
    QList<QWidget*> items;
    auto* hint = new ProfileHint(et("employeesHint"), false, QMargins(0, 0, 0, 10));
    hint->setObjectName(QStringLiteral("employeesHint"));
    items << hint;
    items << _form();
    // With no employees the page shows a skeleton before the load is done, and afterwards the
    // empty notice, unless the form is open. With employees the list stays during a reload, so a
    // refresh does not flash the skeleton.
    const bool empty = state_->_employees.isEmpty();
    if (!empty) {
        auto* block = new EmployeeListBlock(state_->_employees, state_, [self](const Employee& e) {
            if (self) async::detach(self->_open(e), QStringLiteral("employee card"));
        });
        TourTarget::attach(block, QStringLiteral("employees-list"));
        items << block;
    }
    if (!state_->_loaded && empty) {
        auto* sk = new DsSkeletonList(3, QMargins(0, 8, 0, 8));
        sk->setObjectName(QStringLiteral("employeesLoading"));
        items << sk;
    }
    if (state_->_loaded && empty && !state_->_formOpen) {
        auto* add = new DsButton(et("addEmployee"), [st] {
            if (st) st->setFormOpen(true);
        });
        add->setIcon(QStringLiteral("add"));
        add->setButtonHeight(56);
        auto* es = new EmptyState(QStringLiteral("employee"), et("noEmployees"), et("noEmployeesSub"), add);
        TourTarget::attach(es, QStringLiteral("employees-empty"));
        items << es;
    }
    // Alerts and sign-ins concern existing staff, so they are left out while there is none.
    if (!empty) {
        items << notifyGroup();
        items << loginsBlock();
    }
    auto* list = new ProfileList(items, [st]() -> QCoro::Task<void> {
        if (st) co_await st->_load();
    });
    list->setObjectName(QStringLiteral("employeesPhone"));
    return list;
}

QWidget* EmployeesView::_pcBody() {
    const AppTokens& t = tk(this);
    QPointer<EmployeesState> st(state_);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("employeesDesk"));
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, theme::space::xl, 0);
    rl->setSpacing(theme::space::xl);

    QList<QWidget*> left;
    auto* top = new QWidget;
    auto* tl = new QHBoxLayout(top);
    tl->setContentsMargins(0, 0, 0, theme::space::base);
    tl->setSpacing(theme::space::base);
    auto* info = new DsCard;
    info->setPadding(QMargins(14, 10, 14, 10));
    auto* ib = new QWidget;
    auto* il = new QHBoxLayout(ib);
    il->setContentsMargins(0, 0, 0, 0);
    il->setSpacing(theme::space::md);
    il->addWidget(new Glyph(QStringLiteral("info"), 20, t.accentStrong), 0, Qt::AlignVCenter);
    auto* infoText = new DsElidedText(et("employeesHint"), DsType::text(13, {.color = t.muted}));
    infoText->setMaxLines(2);
    il->addWidget(infoText, 1);
    info->setChild(ib);
    tl->addWidget(info, 1);
    auto* add = new DsButton(et("addEmployee"), [st] {
        if (st) st->setFormOpen(true);
    });
    add->setIcon(QStringLiteral("add"));
    add->setButtonHeight(48);
    // Carries the same tour key as the header's button. rebuild() hides that one whenever this
    // body is used.
    TourTarget::attach(add, QStringLiteral("employees-add"), {.onTap = [st] {
                           if (st) st->_tourOpenForm();
                       }});
    tl->addWidget(add, 0, Qt::AlignVCenter);
    left << top;
    left << _form();
    // Read once and used for both the highlighted row and the pane, so the two cannot name
    // different employees.
    const std::optional<Employee> sel = state_->selected();
    auto* table = new EmployeeTable(
        state_->_employees, [st](const Employee& e) { return st ? st->_roleOf(e) : std::nullopt; },
        [st](const Employee& e) {
            if (st) st->select(e.id());
        },
        sel ? std::optional<int64_t>(sel->id()) : std::nullopt);
    TourTarget::attach(table, QStringLiteral("employees-list"));
    left << table;
    left << notifyGroup();
    left << loginsBlock();
    // Without a shop an empty view stands in, so the group can still be asked for. The phone is
    // read only when there is a shop and is otherwise an empty string.
    const Shop shop(Session::shop().value_or(JsonView()));
    const auto group = shop.group();
    auto* how = new DsCard;
    how->setObjectName(QStringLiteral("employeesHowTo"));
    how->setPadding(QMargins(16, 14, 16, 14));
    how->setMargin(QMargins(0, 16, 0, 0));
    auto* hb = new QWidget;
    auto* hl = new QHBoxLayout(hb);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(theme::space::base);
    hl->addWidget(new Glyph(QStringLiteral("help"), 22, t.accentStrong), 0, Qt::AlignTop);
    auto* hcol = new QVBoxLayout;
    hcol->setSpacing(theme::space::xxs);
    hcol->addWidget(ds::plainLabel(et("employeeHowTo"), DsType::text(15, {.color = t.text, .weight = 700})));
    auto* howText = ds::plainLabel(howToText(Session::shop() ? shop.phone() : QString(), group && group->isBranch()),
                                   DsType::text(13, {.color = t.muted}), true);
    howText->setObjectName(QStringLiteral("employeesHowToText"));
    hcol->addWidget(howText);
    hl->addLayout(hcol, 1);
    how->setChild(hb);
    left << how;
    auto* leftList = new ProfileList(left, [st]() -> QCoro::Task<void> {
        if (st) co_await st->_load();
    });
    leftList->setObjectName(QStringLiteral("employeesDeskLeft"));
    rl->addWidget(leftList, 1);
    rl->addWidget(deskPane(*sel), 0);
    return row;
}

// Builds the right side for one employee: a head, the permission editor and a button to the full
// card. All of it is new on each call except the editor, which is reused when it can be.
QWidget* EmployeesView::deskPane(const Employee& e) {
    const AppTokens& t = tk(this);
    QPointer<EmployeesState> st(state_);
    QPointer<EmployeesView> self(this);
    auto* card = new DsCard;
    card->setObjectName(QStringLiteral("employeesPane"));
    card->setPadding(QMargins(16, 16, 16, 16));
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::base);
    auto* head = new QWidget;
    auto* hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(theme::space::base);
    hl->addWidget(new EmpAvatar(e.name(), e.isActive(), 48), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* name = new DsElidedText(e.name(), DsType::text(17, {.color = t.text, .weight = 700}));
    name->setObjectName(QStringLiteral("employeesPaneName"));
    texts->addWidget(name);
    auto* role = new DsElidedText(state_->_roleOf(e).value_or(kNoRole), DsType::text(13, {.color = t.muted}));
    role->setObjectName(QStringLiteral("employeesPaneRole"));
    texts->addWidget(role);
    hl->addLayout(texts, 1);
    auto* count = ds::plainLabel(QString::number(permCount(e)) + QLatin1Char(' ') + et("permSelected"),
                                 DsType::text(13, {.color = t.muted, .weight = 600}));
    count->setObjectName(QStringLiteral("employeesPaneCount"));
    hl->addWidget(count, 0, Qt::AlignVCenter);
    col->addWidget(head);
    // A different employee starts a fresh editor; the same one keeps its selection across rebuilds,
    // unless the list brought keys saved elsewhere (the card, this pane's own save) and nothing here
    // is left unsaved: an editor kept on the old keys would send them back over the new ones.
    const bool stale = editor_ && editorFor_ == e.id() && !editor_->state()->_dirty &&
                       editor_->state()->employee.permissions() != e.permissions();
    // Take an editor open for employee 7 with one key. If a reload brings two keys and nothing is
    // unsaved, it is replaced; with unsaved changes it stays as it is. Selecting employee 9
    // replaces it in either case.
    if (!editor_ || editorFor_ != e.id() || stale) {
        // A preloaded catalogue comes first; failing that, the old editor's is copied before that
        // editor is released. For a different employee the copy is not used, and the new editor
        // starts without one.
        std::optional<PermCatalog> catalog = editorCatalog_;
        if (editor_) {
            if (!catalog) catalog = editor_->state()->_catalog;
            editor_->deleteLater();
        }
        editor_ = new PermissionEditor(e, [st] {
            if (st) async::detach(st->_load(), QStringLiteral("staff reload"));
        });
        editor_->setProperty("key", QStringLiteral("perm-%1").arg(e.id()));
        editorFor_ = e.id();
        // The catalogue is read once: the same employee's fresh editor takes it over.
        if (catalog && (editorCatalog_ || stale)) editor_->preload(*catalog);
    }
    // For a kept editor this also moves it out of the previous pane, which is waiting to be
    // deleted. Leaving it there would destroy it and its unsaved choices.
    col->addWidget(editor_);
    auto* open = new DsButton(etx("PIN, bloklash va o‘chirish", "PIN, блокировка и удаление"), {}, DsButtonKind::outline);
    open->setObjectName(QStringLiteral("employeesPaneOpen"));
    open->setIcon(QStringLiteral("tune"));
    open->setButtonHeight(48);
    open->setExpand(true);
    // The employee is captured by value, since the reference passed in need not outlive this call.
    open->setOnTap([self, e] {
        if (self) async::detach(self->_open(e), QStringLiteral("employee card"));
    });
    col->addWidget(open);
    card->setChild(body);
    auto* inner = new QWidget;
    auto* il = new QVBoxLayout(inner);
    il->setContentsMargins(0, theme::space::xl, 0, theme::space::xl);
    il->addWidget(card);
    // Takes up the spare height, so a short card stays at the top instead of being stretched.
    il->addStretch(1);
    QScrollArea* scroll = verticalScroller(nullptr, inner);
    scroll->setObjectName(QStringLiteral("employeesPaneScroll"));
    scroll->setFixedWidth(kPaneWidth);
    return scroll;
}

// Opens the employee's card and reloads the list if the card reports a change. The employee is
// taken by value because the coroutine is suspended while the card is open, and a reload in that
// time could replace the list a reference would point into.
QCoro::Task<void> EmployeesView::_open(Employee e) {
    QPointer<EmployeesView> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    const auto& shop = Session::shop();
    // Phone and group are taken from the session before the wait, so nothing after it depends on
    // the reference to the shop.
    const QString phone = shop ? Shop(*shop).phone() : QString();
    const auto group = shop ? Shop(*shop).group() : std::nullopt;
    auto* page = new EmployeeCardPage(e, phone, group && group->isBranch());
    QCoro::Task<std::optional<bool>> pushed = nav->pushFor<bool>(page, QStringLiteral("employee"));
    const std::optional<bool> changed = co_await std::move(pushed);
    // The page may have been destroyed while the card was open, so the guard is tested before any
    // member is touched. A card closed without a result counts as unchanged and causes no reload.
    if (self && changed.value_or(false)) co_await self->state_->_load();
}
