/*
 * Holds the fixed list of reminder modes and builds the button row with a hint line that lets one
 * be picked. Lookups fall back to soft, but the row marks a button only on an exact key match, so
 * an unknown value shows soft's description with no button selected. The selection is set when the
 * widgets are built and a tap only reports the key, so the owner has to build a new grid to show
 * another choice.
 */
#include "screens/customers/reminder_modes.h"

#include "ui/text_fit.h"

#include "core/i18n.h"
#include "ui/inputs/fields.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace reminder_modes {

const QList<ReminderModeInfo>& modes() {
    // Built once on the first call, so the references handed out by the lookup stay valid.
    static const QList<ReminderModeInfo> m{
        {QStringLiteral("off"), QStringLiteral("modeOff"), QStringLiteral("close"), QStringLiteral("gray")},
        {QStringLiteral("soft"), QStringLiteral("modeSoft"), QStringLiteral("calendar"), QStringLiteral("blue")},
        {QStringLiteral("medium"), QStringLiteral("modeMedium"), QStringLiteral("warning"), QStringLiteral("orange")},
        {QStringLiteral("call"), QStringLiteral("modeCall"), QStringLiteral("mic"), QStringLiteral("red")},
    };
    return m;
}

const ReminderModeInfo& reminderModeOf(const QString& key) {
    for (const ReminderModeInfo& m : modes())
        if (m.key == key) return m;
    // Position 1 is soft; reordering the list would change the fallback for unknown keys.
    return modes().at(1);
}

QString badgeTone(const QString& key) {
    const QString k = reminderModeOf(key).key;
    if (k == QLatin1String("off")) return QStringLiteral("muted");
    if (k == QLatin1String("medium")) return QStringLiteral("warn");
    if (k == QLatin1String("call")) return QStringLiteral("bad");
    return QStringLiteral("accent");
}

} // namespace reminder_modes

ModeButton::ModeButton(const ReminderModeInfo& mode, bool selected, DsTap onTap, QWidget* parent)
    : DsTappable(parent), key_(mode.key), label_(i18n::t(mode.labelKey)), selected_(selected) {
    setObjectName(QStringLiteral("mode_") + mode.key);
    setFixedHeight(44);
    // Ignored drops the width hint in the layout, so a long label cannot take more than its equal
    // share of the row.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setOnTap(std::move(onTap));
    // Asked after setOnTap, since the cursor depends on the stored tap.
    if (hasTap()) setCursor(Qt::PointingHandCursor);
}

namespace {
QFont modeFont() { return DsType::text(14, {.weight = 700}).font; }
} // namespace

QSize ModeButton::sizeHint() const {
    return QSize(int(QFontMetricsF(modeFont()).horizontalAdvance(label_)) + 20, 44);
}
QSize ModeButton::minimumSizeHint() const { return QSize(40, 44); }

void ModeButton::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    // The half-pixel inset puts the 1-pixel outline on whole pixels: a 100 wide button is outlined
    // from 0.5 to 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(selected_ ? t.accent : t.line, 1));
    p.setBrush(selected_ ? t.accent : t.surface2);
    p.drawRoundedRect(box, theme::radius::xxl, theme::radius::xxl);
    p.setPen(selected_ ? QColor(Qt::white) : t.text);
    // Four to a row on a phone: a long mode name takes a smaller step or two lines.
    text_fit::draw(p, labelBox(), text_fit::fit(label_, labelBox().width(), 14, 700, 12));
}

// Uses the same fit arguments as paintEvent; change both together, or the reported text differs
// from the drawn one.
QString ModeButton::shownLabel() const { return text_fit::fit(label_, labelBox().width(), 14, 700, 12).shown(); }

ModeGrid::ModeGrid(const QString& value, PickFn onPick, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("modeGrid"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::xs);
    auto* row = new QHBoxLayout;
    row->setSpacing(theme::space::xs);
    for (const ReminderModeInfo& m : reminder_modes::modes()) {
        DsTap tap;
        // The callback and key are captured by copy because the tap outlives this constructor and
        // its parameters.
        if (onPick) tap = [onPick, key = m.key] { onPick(key); };
        auto* b = new ModeButton(m, m.key == value, std::move(tap), this);
        buttons_ << b;
        row->addWidget(b, 1);
    }
    col->addLayout(row);
    hint_ = new HintText(i18n::t(reminder_modes::reminderModeOf(value).labelKey + QStringLiteral("Desc")));
    hint_->setObjectName(QStringLiteral("modeGridHint"));
    col->addWidget(hint_);
}

QString ModeGrid::description() const { return hint_->text(); }
