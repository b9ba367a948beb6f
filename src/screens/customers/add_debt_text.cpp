// The add-debt screen's sentence mode: the sentence is typed (the microphone
// is only a picture of voice input), the service reads who, how much and until
// when, the reading is confirmed as tiles, and a phone is asked for when the
// service needs one.
#include "screens/customers/add_debt_screen.h"

#include "core/api.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/voice.h"
#include "screens/customers/add_debt_parts.h"
#include "screens/customers/customer_detail.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/anim/kf_decor.h"
#include "ui/common_views.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/glyph.h"
#include "ui/inputs/fields.h"
#include "ui/toast.h"
#include "shell/tour_keys.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

using add_debt_parts::tx;

// The hero's shine: still for half the period, then one sweep from the left
// beyond the right edge.
const KfSpec& adShim() {
    // Built on the first call and shared afterwards. Track keys are fractions of the period: with
    // 5000 ms the shine rests until 2750 ms, crosses until 4250 ms and then stays outside, so the
    // jump back to the start is not seen.
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("pcShim");
        k.period = 5000ms;
        k.curve = anim::Curve::linear();
        k.fx = anim::Track{{0, -1.2}, {0.55, -1.2}, {0.85, 3.2}, {1, 3.2}};
        return k;
    }();
    return s;
}

// The hero's sound bars: each squeezed to 45 % of its height and back.
const KfSpec& adBars() {
    // The first and last keys are equal, so the loop has no visible seam; the lowest point comes
    // at 550 ms.
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("pcWave");
        k.period = 1100ms;
        k.curve = anim::Curve::easeInOut();
        k.scaleY = anim::Track{{0, 1}, {0.5, 0.45}, {1, 1}};
        return k;
    }();
    return s;
}

// The ready badge's pop: still, a dip and a bounce late in each 4 s.
const KfSpec& adPop() {
    // Over 4000 ms the badge rests until 2480 ms, dips to 0.8 at 2720 ms, overshoots to 1.14 at
    // 3040 ms and is back to its size at 3360 ms.
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("aPop");
        k.period = 4000ms;
        k.curve = anim::Curve::linear();
        k.scale = anim::Track{{0, 1}, {0.62, 1}, {0.68, 0.8}, {0.76, 1.14}, {0.84, 1}, {1, 1}};
        return k;
    }();
    return s;
}

// A circle of a given fill holding one icon.
class AdIconDisc : public QWidget {
public:
    AdIconDisc(int size, QString icon, qreal iconSize, bool onHero)
        : icon_(std::move(icon)), iconSize_(iconSize), onHero_(onHero) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // On the hero the colours are fixed whites, since the gradient lies behind them; elsewhere
        // they come from the theme at paint time, so a repaint is enough to follow a theme change.
        p.setBrush(onHero_ ? QColor(255, 255, 255, 46) : t.accentSoft);
        p.drawEllipse(QRectF(rect()));
        ds::paintIcon(p, QRectF(rect()), icon_, onHero_ ? QColor(Qt::white) : t.accentStrong, iconSize_);
    }

private:
    QString icon_;
    qreal iconSize_;
    bool onHero_;
};

// The wide entry's hero: the accent-blue gradient on the accent shadow.
class AdHeroFace : public QWidget {
public:
    // The corners outside the rounded shape are not painted, so what lies behind must show through
    // them.
    AdHeroFace() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, t.accent);
        g.setColorAt(1, t.accentDeep);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(rect()), theme::radius::x6l, theme::radius::x6l);
    }
};

// Keeps room around the hero for its shadow and paints the shadow there.
class AdHeroFrame : public QWidget {
public:
    explicit AdHeroFrame(QWidget* body) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(theme::accentShadowRoom());
        l->addWidget(body);
        // The body gets 210 whatever the shadow needs: a room of 10 above and 30 below makes the
        // frame 250 high.
        setFixedHeight(210 + theme::accentShadowRoom().top() + theme::accentShadowRoom().bottom());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The same margins as the layout's, so the shadow is drawn around exactly the place where
        // the body sits.
        const QRectF body = QRectF(rect()).marginsRemoved(QMarginsF(theme::accentShadowRoom()));
        theme::paintShadows(p, body, 24, tk(this).accentShadow());
    }
};

// Plain text on at most two lines, the second cut with an ellipsis.
class AdTwoLines : public QWidget {
public:
    AdTwoLines(QString text, DsTextStyle style) : text_(std::move(text)), style_(std::move(style)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The whole text, however it is cut on screen.
        setAccessibleName(text_);
    }
    QString text() const { return text_; }
    // Wraps the text afresh for the given width. heightForWidth() and paintEvent() both go through
    // here, so the height asked for and the lines drawn agree.
    QStringList lines(int width) const {
        const QFontMetricsF fm(style_.font);
        QTextLayout layout(text_, style_.font);
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        QStringList out;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line's length is read, because that is what decides
            // where the line ends. The lower bound of 1 covers a widget that has no width yet.
            line.setLineWidth(qMax(1, width));
            if (out.size() == 1) {
                // Takes all the text left from the second line's start, not just what wrapped onto
                // it, so an ellipsis appears when more remains. simplified() turns inner line
                // breaks into spaces, as the line is drawn as a single one.
                out << fm.elidedText(text_.mid(line.textStart()).simplified(), Qt::ElideRight, qMax(1, width));
                break;
            }
            out << text_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        // Guarantees at least one line, so the height does not fall to zero.
        if (out.isEmpty()) out << QString();
        return out;
    }
    bool hasHeightForWidth() const override { return true; }
    // Rounded up so the last line is not clipped: two lines of 20.7 need 41.4 and get 42.
    int heightForWidth(int w) const override { return int(std::ceil(lines(w).size() * lineHeight())); }
    // Counts one line; the second is asked for through heightForWidth() once the width is known.
    QSize sizeHint() const override { return {120, int(std::ceil(lineHeight()))}; }
    QSize minimumSizeHint() const override { return {40, int(std::ceil(lineHeight()))}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(style_.font);
        p.setPen(style_.colorOr(tk(this).text));
        qreal y = 0;
        for (const QString& l : lines(width())) {
            p.drawText(QRectF(0, y, width(), lineHeight()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l);
            y += lineHeight();
        }
    }

private:
    // Shared by the height calculation and the painting; a change to the factor in one place alone
    // would clip or misplace the second line.
    qreal lineHeight() const { return QFontMetricsF(style_.font).height() * 1.15; }
    QString text_;
    DsTextStyle style_;
};

// One value of the parse answer: a caption over the value on a surface2 box.
class AdTile : public QWidget {
public:
    AdTile(const QString& caption, const QString& value) {
        const AppTokens& t = tk(this);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(theme::space::base, theme::space::md, theme::space::base, theme::space::md);
        col->setSpacing(theme::space::hair);
        auto* c = add_debt_parts::label(caption, 13, 400, t.muted);
        c->setObjectName(QStringLiteral("ad-tile-caption"));
        col->addWidget(c);
        value_ = new AdTwoLines(value, DsType::text(15, {.weight = 700}));
        value_->setObjectName(QStringLiteral("ad-tile-value"));
        col->addWidget(value_);
        // When the neighbour in the grid row is taller, the spare height goes below the value and
        // the caption stays at the top.
        col->addStretch(1);
    }
    AdTwoLines* value() const { return value_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(this).surface2);
        p.drawRoundedRect(QRectF(rect()), theme::radius::xxl, theme::radius::xxl);
    }

private:
    AdTwoLines* value_;
};

// The narrow card's sentence field: one to three lines, Enter submits.
class AdSentenceEdit : public QPlainTextEdit {
public:
    std::function<void()> onSubmit;
    AdSentenceEdit() {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Tab moves on to the next control instead of entering a tab character.
        setTabChangesFocus(true);
        setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;border:none;padding:0}"));
        // Without the document's own margin, the height set in fitLines() is made up of text lines
        // and its small fixed extra.
        document()->setDocumentMargin(0);
        setFont(DsType::text(16).font);
        connect(this, &QPlainTextEdit::textChanged, this, [this] { fitLines(); });
        fitLines();
    }
    int shownLines() const { return shown_; }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Enter and the keypad's Enter submit and do not reach the base class, so no line break is
        // typed. Shift+Enter goes on to it and breaks the line.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ShiftModifier)) {
            if (onSubmit) onSubmit();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        QPlainTextEdit::resizeEvent(e);
        fitLines();
    }
    void paintEvent(QPaintEvent* e) override {
        const AppTokens& t = tk(this);
        QPalette pal = palette();
        // The palette is set just when a colour differs. Setting it asks for another repaint, so
        // doing it on each paint would keep the widget repainting.
        if (pal.color(QPalette::Text) != t.text || pal.color(QPalette::PlaceholderText) != t.muted) {
            pal.setColor(QPalette::Text, t.text);
            pal.setColor(QPalette::PlaceholderText, t.muted);
            setPalette(pal);
        }
        QPlainTextEdit::paintEvent(e);
    }

private:
    // Counts lines as wrapped on screen, not paragraphs, and sets the height for one to three of
    // them. A paragraph wrapped onto two lines plus a short one gives 3; with more, the height
    // stays at three lines and the field scrolls.
    void fitLines() {
        int lines = 0;
        // A block that has not been laid out yet reports no lines and is counted as one.
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
            lines += b.layout() ? qMax(1, b.layout()->lineCount()) : 1;
        const int n = qBound(1, lines, 3);
        if (n == shown_ && height() > 0) return;
        // Stored before the height changes: setFixedHeight() can lead to resizeEvent() and back
        // into this method, and the nested call must find the count already up to date to stop at
        // the check above.
        shown_ = n;
        // With a line spacing of 19.2, three lines take 57.6, rounded up to 58, plus 4 makes 62.
        setFixedHeight(int(std::ceil(n * QFontMetricsF(font()).lineSpacing())) + 4);
    }
    // Zero lies outside the 1 to 3 range, so the first fitLines() always sets a height.
    int shown_ = 0;
};

// The box around the narrow sentence field: the input box's fill and border.
class AdSentenceBox : public QWidget {
public:
    explicit AdSentenceBox(AdSentenceEdit* edit) : edit_(edit) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(theme::space::xl, theme::space::lg, theme::space::xl, theme::space::lg);
        l->addWidget(edit);
        // The border depends on the edit's focus, but a focus change repaints the edit and not
        // this box, so the box watches for it.
        edit->installEventFilter(this);
        setCursor(Qt::IBeamCursor);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == edit_ && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) update();
        return QWidget::eventFilter(o, e);
    }
    // A click on the padding around the edit puts the cursor into it, as if the whole box were the
    // field.
    void mousePressEvent(QMouseEvent*) override { edit_->setFocus(Qt::MouseFocusReason); }
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool focus = edit_->hasFocus();
        const qreal w = focus ? 2 : 1;
        p.setBrush(t.surface);
        p.setPen(QPen(focus ? t.accent : t.line, w));
        // The pen is centred on the path, so the path moves in by half its width: 0.5 for the thin
        // border, 1 for the focused one. Otherwise the outer half would be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), theme::radius::card, theme::radius::card);
    }

private:
    AdSentenceEdit* edit_;
};

// Gives an empty string for an answer that is not an object, a missing key or a value that does
// not read as a string, so callers test for emptiness alone.
QString adText(const Json& result, const char* key) {
    if (!result.is_object() || !result.contains(key)) return {};
    return json::asStr(result[key]).value_or(QString());
}

} // namespace

// ---- reading the answer -------------------------------------------------------------------------

QList<TextMode_::Tile> TextMode_::tilesOf(const Json& result) {
    // The name and the amount are listed whatever the answer holds, a missing amount as 0; the due
    // date and the note join when they are not empty. That makes two to four tiles.
    QList<Tile> tiles;
    const double amount = result.is_object() && result.contains("amount") ? json::asDouble(result["amount"]).value_or(0) : 0;
    tiles << Tile{i18n::t(QStringLiteral("customerName")), adText(result, "customer_name")};
    tiles << Tile{i18n::t(QStringLiteral("amount")), i18n::fmt(amount)};
    const QString due = adText(result, "due_date");
    if (!due.isEmpty()) {
        const QString masked = format::isoToMasked(due);
        // A date that isoToMasked() turns into nothing is shown as the service sent it, so it is
        // still there to be checked.
        tiles << Tile{i18n::t(QStringLiteral("dueDate")), masked.isEmpty() ? due : masked};
    }
    const QString note = adText(result, "note");
    if (!note.isEmpty()) tiles << Tile{i18n::t(QStringLiteral("note")), note};
    return tiles;
}

// ---- the mode -----------------------------------------------------------------------------------

TextMode_::TextMode_(Params p, QWidget* parent) : QWidget(parent), p_(std::move(p)) {
    setObjectName(QStringLiteral("ad-text"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // The entry is built once and stays. rebuild() replaces just what is in below_, so the
    // sentence, its cursor and the focus survive a parse or an error.
    lay->addWidget(p_.wide ? wideEntry() : narrowEntry());
    auto* below = new QWidget;
    below_ = new QVBoxLayout(below);
    below_->setContentsMargins(p_.wide ? wideInset() : QMargins());
    below_->setSpacing(0);
    lay->addWidget(below);
    // Comes last because it fills below_ and updates the entry's button and hero, which must exist
    // by now.
    rebuild();
}

TextMode_::~TextMode_() {
    // The speech engine may be listening for this mode.
    async::detach(Voice::cancel(), QStringLiteral("voice cancel"));
}

// The sides alone: the room above and below the hero is settled by the spacing in the column.
QMargins TextMode_::wideInset() {
    const QMargins room = theme::accentShadowRoom();
    return {room.left(), 0, room.right(), 0};
}

QString TextMode_::sentence() const { return sentence_; }

// Writes into whichever field this layout has; the field's textChanged then updates sentence_ and
// the buttons. Setting sentence_ directly would leave the field showing the old text.
void TextMode_::setSentence(const QString& text) {
    if (sentenceLine_) {
        sentenceLine_->setText(text);
        sentenceLine_->setCursorPosition(int(text.size()));
    } else if (sentenceText_) {
        sentenceText_->setPlainText(text);
        sentenceText_->moveCursor(QTextCursor::End);
    }
}

// A sentence of spaces alone counts as empty, and a running parse blocks another one.
bool TextMode_::canAnalyze() const { return !sentence_.trimmed().isEmpty() && !parsing_; }
// The phone matters once the service has asked for it. Whether there is a result and whether a
// save is running is checked in _save().
bool TextMode_::canSave() const { return !needPhone_ || format::isPhoneFilled(phoneText_); }

// The one way in for the analyze button and for Enter in both entries. Enter does not look at
// canAnalyze(), so _parse() repeats those checks.
void TextMode_::startParse() { async::detach(_parse(), QStringLiteral("parse debt sentence")); }

// Sets sentenceText_ and leaves sentenceLine_ and the hero's members null; setSentence() and
// syncHero() tell the layouts apart by that.
QWidget* TextMode_::narrowEntry() {
    const AppTokens& t = tk(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, theme::space::xxs, 0, 0);
    col->setSpacing(0);
    auto* mic = new AdIconDisc(64, QStringLiteral("edit_note"), 32, false);
    TourTarget::attach(mic, QStringLiteral("debt-mic"));
    col->addWidget(mic, 0, Qt::AlignHCenter);
    col->addSpacing(theme::space::md);
    auto* example = add_debt_parts::label(i18n::t(QStringLiteral("voiceExample")), 14, 400, t.muted, true);
    example->setAlignment(Qt::AlignHCenter);
    example->setObjectName(QStringLiteral("ad-voice-example"));
    col->addWidget(example);
    col->addSpacing(theme::space::lg);
    col->addWidget(new FieldLabel(i18n::t(QStringLiteral("orType"))));
    col->addSpacing(theme::space::xs);
    auto* edit = new AdSentenceEdit;
    edit->setObjectName(QStringLiteral("ad-sentence-edit"));
    edit->setPlaceholderText(i18n::t(QStringLiteral("tdVoiceDebt")));
    edit->onSubmit = [this] { startParse(); };
    sentenceText_ = edit;
    // Keeps sentence_ a mirror of the field, which is what _parse() reads, and enables or disables
    // the analyze button as the text becomes filled or blank.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
        sentence_ = edit->toPlainText();
        syncButtons();
    });
    auto* box = new AdSentenceBox(edit);
    sentenceView_ = box;
    TourTarget::attach(box, QStringLiteral("debt-voice-text"),
                         {.read = [this] { return sentence_; }, .write = [this](const QString& v) { setSentence(v); }});
    col->addWidget(box);
    col->addSpacing(theme::space::md);
    auto* analyze = new DsButton(i18n::t(QStringLiteral("analyze")), {}, DsButtonKind::secondary);
    analyze->setIcon(QStringLiteral("auto_awesome"));
    analyze->setExpand(true);
    analyze->setButtonHeight(56);
    analyze->setMinimumWidth(80);
    analyze_ = analyze;
    TourTarget::attach(analyze, QStringLiteral("debt-analyze"));
    col->addWidget(analyze);
    auto* card = new DsCard(body);
    card->setObjectName(QStringLiteral("ad-text-card"));
    return card;
}

// Fills sentenceLine_ and the hero's title, bars and dots, which syncHero() later switches. The
// hero is nested from the inside out: the gradient face, the shine over it, then the frame with
// the shadow.
QWidget* TextMode_::wideEntry() {
    const AppTokens& t = tk(this);
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* face = new AdHeroFace;
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(theme::space::x3l, theme::space::page, theme::space::x3l, theme::space::page);
    row->setSpacing(theme::space::x3l);
    row->addWidget(new Ping(new AdIconDisc(96, QStringLiteral("mic"), 40, true)), 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    text->addStretch(1);
    heroTitle_ = add_debt_parts::label(QString(), 26, 800, QColor(Qt::white));
    heroTitle_->setObjectName(QStringLiteral("ad-hero-title"));
    text->addWidget(heroTitle_);
    text->addSpacing(theme::space::base);
    auto* strip = new QWidget;
    // A fixed height keeps the lines around it in place when the bars give way to the dots.
    strip->setFixedHeight(34);
    auto* sl = new QHBoxLayout(strip);
    sl->setContentsMargins(0, 0, 0, 0);
    QVector<double> heights;
    // Scales bars drawn for a height of 60 to the strip's 34: 60 becomes 34 and 18 becomes 10.2.
    for (const double h : {18, 34, 52, 30, 60, 40, 24, 46, 28, 16}) heights << h * 34.0 / 60.0;
    heroWave_ = new WaveBars(heights, 4, 5, QColor(Qt::white), adBars(), 90ms);
    heroWave_->setObjectName(QStringLiteral("ad-hero-wave"));
    heroDots_ = new TypeDots(QColor(Qt::white), 8, 6);
    heroDots_->setObjectName(QStringLiteral("ad-hero-dots"));
    sl->addWidget(heroWave_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    sl->addWidget(heroDots_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    sl->addStretch(1);
    text->addWidget(strip);
    text->addSpacing(theme::space::base);
    auto* example = new AdTwoLines(i18n::t(QStringLiteral("voiceExample")), DsType::text(14, {.color = QColor(255, 255, 255, 219)}));
    example->setObjectName(QStringLiteral("ad-voice-example"));
    text->addWidget(example);
    text->addStretch(1);
    row->addLayout(text, 1);
    auto* shine = new Sweep(face, adShim(), {.fraction = 0.32, .alpha = 0.22, .skewDeg = -20, .radius = theme::radius::x6l});
    auto* hero = new AdHeroFrame(shine);
    TourTarget::attach(hero, QStringLiteral("debt-mic"));
    col->addWidget(hero);
    col->addSpacing(16 - theme::accentShadowRoom().bottom());
    // What stands under the hero lines up with its body, inside the room of its shadow.
    auto* under = new QWidget;
    auto* ul = new QVBoxLayout(under);
    ul->setContentsMargins(wideInset());
    ul->setSpacing(theme::space::sm);
    ul->addWidget(add_debt_parts::label(tx("Yoki yozing", "Или напишите"), 13, 600, t.muted));
    col->addWidget(under);

    auto* entry = new QHBoxLayout;
    entry->setSpacing(theme::space::md);
    auto* box = new InputBox;
    box->edit()->setObjectName(QStringLiteral("ad-sentence-line"));
    box->edit()->setPlaceholderText(i18n::t(QStringLiteral("tdVoiceDebt")));
    sentenceLine_ = box->edit();
    connect(box->edit(), &QLineEdit::textChanged, this, [this](const QString& v) {
        sentence_ = v;
        syncButtons();
    });
    connect(box->edit(), &QLineEdit::returnPressed, this, [this] { startParse(); });
    sentenceView_ = box;
    TourTarget::attach(box, QStringLiteral("debt-voice-text"),
                         {.controller = box->edit(), .read = [this] { return sentence_; },
                          .write = [this](const QString& v) { setSentence(v); }});
    entry->addWidget(box, 1, Qt::AlignVCenter);
    auto* analyze = new DsButton(tx("Tahlil qilish", "Анализ"), {}, DsButtonKind::secondary);
    analyze->setIcon(QStringLiteral("auto_awesome"));
    analyze->setButtonHeight(52);
    analyze_ = analyze;
    TourTarget::attach(analyze, QStringLiteral("debt-analyze"));
    entry->addWidget(analyze, 0, Qt::AlignVCenter);
    ul->addLayout(entry);
    return w;
}

// Builds the card for one answer and fills phone_, reset_ and save_. The buttons get no action
// here; rebuild() calls syncButtons() afterwards, which gives them one that fits the current
// state.
QWidget* TextMode_::confirmation(const Json& result) {
    const AppTokens& t = tk(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setSpacing(theme::space::sm);
    head->addWidget(add_debt_parts::label(i18n::t(QStringLiteral("confirm")), 15, 700, t.text), 1);
    auto* badge = new DsBadge(tx("Tayyor", "Готово"), QStringLiteral("ok"), glyph::glyphIcon(QStringLiteral("check")), 24);
    badge->setObjectName(QStringLiteral("ad-ready"));
    head->addWidget(new Kf(adPop(), badge), 0, Qt::AlignVCenter);
    col->addLayout(head);
    col->addSpacing(theme::space::md);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(theme::space::sm);
    grid->setVerticalSpacing(theme::space::sm);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const QList<Tile> tiles = tilesOf(result);
    for (int i = 0; i < tiles.size(); ++i) {
        auto* tile = new AdTile(tiles[i].caption, tiles[i].value);
        tile->setObjectName(QStringLiteral("ad-tile-%1").arg(i));
        // Each tile starts its glow 250 ms after the one before it, so the fourth starts at 750
        // ms.
        auto* glow = new GlowPulse(Glows::aTile(), tile, GlowPulse::Opts{.radius = 14.0, .delay = std::chrono::milliseconds(250 * i)});
        // Two tiles to a row: tile 2 goes to row 1, column 0, and tile 3 beside it.
        grid->addWidget(glow, i / 2, i % 2);
    }
    col->addLayout(grid);

    if (needPhone_) {
        col->addSpacing(theme::space::base);
        auto* phone = new PhoneField({.label = i18n::t(QStringLiteral("debtorPhone")), .autofocus = true,
                                      .note = i18n::t(QStringLiteral("phoneWhy"))});
        phone->setObjectName(QStringLiteral("ad-text-phone"));
        phone->edit()->setObjectName(QStringLiteral("ad-text-phone-edit"));
        // A save rebuilds this card, so the number typed into the old field is put back into the
        // new one. It is set before the connection below, so it does not call syncButtons() while
        // the card is half built.
        if (!phoneText_.isEmpty()) phone->setText(phoneText_);
        connect(phone->edit(), &QLineEdit::textChanged, this, [this](const QString& v) {
            phoneText_ = v;
            syncButtons();
        });
        phone_ = phone;
        col->addWidget(phone);
    }

    col->addSpacing(theme::space::base);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(theme::space::sm);
    auto* reset = new DsButton(tx("Qayta", "Заново"), {}, DsButtonKind::outline);
    reset->setObjectName(QStringLiteral("ad-text-reset"));
    reset->setIcon(QStringLiteral("refresh"));
    reset->setButtonHeight(56);
    reset_ = reset;
    auto* save = new DsButton(i18n::t(QStringLiteral("addDebtBtn")), {}, DsButtonKind::primary);
    save->setObjectName(QStringLiteral("ad-text-save"));
    save->setIcon(QStringLiteral("check"));
    save->setButtonHeight(56);
    save->setExpand(true);
    save_ = save;
    // Long labels are cut rather than widening a phone's page.
    reset->setMinimumWidth(80);
    save->setMinimumWidth(80);
    // The outlined button has no shadow: it lines up with the primary's body.
    auto* resetBox = new QWidget;
    auto* rl = new QVBoxLayout(resetBox);
    rl->setContentsMargins(0, save->shadowRoom().top(), 0, save->shadowRoom().bottom());
    rl->addWidget(reset);
    buttons->addWidget(resetBox);
    buttons->addWidget(save, 1);
    col->addLayout(buttons);

    auto* card = new DsCard(body);
    card->setObjectName(QStringLiteral("ad-confirm"));
    return card;
}

// Draws the area under the entry from result_, error_, needPhone_ and the busy flags. Methods
// change those fields first and then call this; nothing else adds to or removes from below_.
void TextMode_::rebuild() {
    while (QLayoutItem* item = below_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // A button in the old card may be what led here, so its widget is deleted later, once
            // its handler has returned. The layout item is plain memory handed over by takeAt()
            // and goes at once.
            w->deleteLater();
        }
        delete item;
    }
    // The old widgets are still alive at this point, so the QPointers would not be null by
    // themselves, and syncButtons() would act on the card being removed.
    phone_ = nullptr;
    save_ = nullptr;
    reset_ = nullptr;
    if (result_) {
        below_->addSpacing(theme::space::base);
        below_->addWidget(confirmation(*result_));
    }
    // Independent of the result: after a failed save the confirmation and the error stand
    // together, after a failed parse the error stands alone.
    if (!error_.isEmpty()) {
        below_->addSpacing(theme::space::base);
        auto* card = new ToneCard(QStringLiteral("warn"), error_, {}, QStringLiteral("warning_amber"));
        card->setObjectName(QStringLiteral("ad-text-error"));
        below_->addWidget(card);
    }
    syncHero();
    syncButtons();
    emit rebuilt();
}

void TextMode_::syncHero() {
    // The narrow entry has no hero, and the title stands for all three of its parts, which are
    // created together.
    if (!heroTitle_) return;
    heroTitle_->setText(parsing_ ? tx("Tahlil qilinmoqda…", "Анализ…") : tx("Ayting yoki yozing", "Скажите или напишите"));
    heroWave_->setVisible(!parsing_);
    heroDots_->setVisible(parsing_);
}

// Gives each button its loading state and an action, or an empty DsTap when it must do nothing. It
// runs on each keystroke as well as after a rebuild, and the buttons of the confirmation may be
// absent.
void TextMode_::syncButtons() {
    QPointer<TextMode_> self(this);
    if (analyze_) {
        analyze_->setLoading(parsing_);
        analyze_->setOnTap(canAnalyze() ? DsTap([self] { if (self) self->startParse(); }) : DsTap());
    }
    // Locked during a save, so the reading is not cleared while it is being sent.
    if (reset_) reset_->setOnTap(saving_ ? DsTap() : DsTap([self] { if (self) self->_reset(); }));
    if (save_) {
        save_->setLoading(saving_);
        // canSave() does not look at saving_; a second tap during a save ends at the first check
        // in _save().
        save_->setOnTap(canSave() ? DsTap([self] {
            if (self) async::detach(self->_save(), QStringLiteral("save debt sentence"));
        })
                                  : DsTap());
    }
}

// Sends the trimmed sentence and turns the answer into result_ or an error. The earlier reading is
// dropped before the call, so an old confirmation cannot be saved while a new sentence is being
// read.
QCoro::Task<void> TextMode_::_parse() {
    const QString text = sentence_.trimmed();
    if (text.isEmpty() || parsing_) co_return;
    error_.clear();
    needPhone_ = false;
    result_.reset();
    // Set before rebuild(), so the rebuild shows the busy state, and before the await, so a second
    // call returns at the check above.
    parsing_ = true;
    rebuild();
    QPointer<TextMode_> self(this);
    // Stays empty when the call throws, whatever the exception; each failure gets the same message
    // below.
    std::optional<Json> answer;
    try {
        auto call = Api::parseVoice(text);
        answer = co_await std::move(call);
    } catch (...) {
    }
    // The widget may be destroyed while the call is running. From here on members are reached
    // through self, after this check.
    if (!self) co_return;
    self->parsing_ = false;
    if (answer) self->result_ = std::move(answer);
    else self->error_ = i18n::t(QStringLiteral("couldNotParse"));
    self->rebuild();
}

// Sends the confirmed reading as a debt. What is needed after the await is held in locals, which
// live in the coroutine and not in the widget, so the saved notice can be built even when the
// widget is gone.
QCoro::Task<void> TextMode_::_save() {
    if (!result_ || saving_) co_return;
    const Json result = *result_;
    const QString name = adText(result, "customer_name");
    // The amount goes back as the service read it.
    Json amount = result.is_object() && result.contains("amount") ? result["amount"] : Json(0);
    // An amount that is not a number goes through asDouble(), and one that cannot be read becomes
    // 0.
    if (!amount.is_number()) amount = Json(json::asDouble(amount).value_or(0));
    const QString due = adText(result, "due_date");
    const QString note = adText(result, "note");
    saving_ = true;
    error_.clear();
    rebuild();

    std::optional<QString> phone;
    // An incomplete number is sent as no phone at all.
    if (format::isPhoneFilled(phoneText_)) phone = format::phoneE164(phoneText_);
    // Copied because the widget, and p_ with it, may be gone by the time it is called; it also
    // stays valid if the callback itself closes the page.
    const std::function<void()> onSaved = p_.onSaved;
    QPointer<TextMode_> self(this);
    std::exception_ptr failure;
    std::optional<Debt> answer;
    try {
        const std::optional<QString> customerName = name;
        const std::optional<QString> source = QStringLiteral("voice");
        auto call = Api::createDebt(amount, phone, due, note, std::nullopt, customerName, source);
        answer = co_await std::move(call);
    } catch (...) {
        // Kept as a pointer so that it can be handled after the try block, where errorCode(),
        // explainDebtError() and _failText() each examine it.
        failure = std::current_exception();
    }
    if (!failure) {
        // Stands before the check of self, so a saved debt is announced even if the page has
        // closed meanwhile; onSaved is then not called.
        add_debt_screen::_savedToast(*answer, name, json::asDouble(amount).value_or(0));
        if (!self) co_return;
        self->saving_ = false;
        self->rebuild();
        if (onSaved) onSaved();
        co_return;
    }
    if (!self) co_return;
    self->saving_ = false;
    const std::optional<QString> code = add_debt_parts::errorCode(failure);
    // Asked first: when it returns true, error_ stays empty and the rebuild shows the confirmation
    // without an error card.
    if (customer_detail::explainDebtError(failure)) {
        // The notice says it all.
    } else if (code == QLatin1String("customer_phone_required")) {
        // Makes the rebuild add the phone field, and makes canSave() hold the save button back
        // until the number is filled. The next _save() then sends the same reading with the phone.
        self->needPhone_ = true;
        self->error_ = i18n::t(QStringLiteral("phoneRequired"));
    } else if (code == QLatin1String("phone_taken")) {
        // needPhone_ is left as it is, so a phone field that was shown comes back with its number,
        // ready to be corrected.
        self->error_ = i18n::t(QStringLiteral("phoneTaken"));
    } else {
        // Other failures are told twice: in the card under the confirmation and as a toast.
        self->error_ = add_debt_screen::_failText(failure);
        toast::actionFailed(failure, i18n::t(QStringLiteral("debtNotSaved")));
    }
    // result_ is untouched by a failure, so the confirmation returns and the save can be tried
    // again without another parse.
    self->rebuild();
}

// Drops the reading and its error but leaves the sentence in its field, where it can be edited and
// analyzed again.
void TextMode_::_reset() {
    result_.reset();
    needPhone_ = false;
    error_.clear();
    rebuild();
}

// Puts the widget into the state that follows an answer without calling the service. error_ is
// left alone, so an error set before is shown under the confirmation.
void TextMode_::applyResult(const Json& result, bool needPhone) {
    result_ = result;
    needPhone_ = needPhone;
    parsing_ = false;
    rebuild();
}

// Leaves result_ as it is: with a reading present the error card appears below the confirmation,
// otherwise by itself.
void TextMode_::applyError(const QString& error) {
    error_ = error;
    rebuild();
}

// With no call behind it, nothing ends this state by itself: _parse() returns at once until
// applyResult() clears the flag.
void TextMode_::applyParsing() {
    parsing_ = true;
    rebuild();
}
