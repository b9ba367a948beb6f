#pragma once
// The voice cart of the POS desk: the cashier says (or types) one sentence of
// goods with their quantities, the service matches it against the shop's
// products, the cashier drops the wrong lines and adds the rest to the active
// cart in one step.

#include "core/json.h"
#include "core/models/goods.h"
#include "core/voice.h"
#include "ui/anim/kf.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PosLabel;
class QLineEdit;
class QVBoxLayout;
namespace anim {
class Loop;
}

// One line heard and matched: the product and how much of it.
struct VoiceCartItem {
    Product product;
    double qty = 1;
};
Q_DECLARE_METATYPE(VoiceCartItem)
Q_DECLARE_METATYPE(QList<VoiceCartItem>)

// One line of the service's answer.
struct PosVoiceLine {
    QString said;
    double qty = 1;
    std::optional<Product> product;  // none when nothing matched
    double score = 0;
};

// The dialog's state, outside its widgets.
class PosVoiceState : public QObject {
    Q_OBJECT
public:
    // Below this score a match is marked as a guess.
    static constexpr double kSure = 0.85;

    explicit PosVoiceState(QObject* parent = nullptr);

    // The lines of an answer: "lines" read leniently, non-objects dropped.
    static QList<PosVoiceLine> read(const Json& answer);
    static bool guessed(const PosVoiceLine& l) { return l.product && l.score < kSure; }
    // What one line costs at the price the cart will charge.
    static double unitPrice(const PosVoiceLine& l);
    static double amount(const PosVoiceLine& l);

    // ---- input
    // Sends the trimmed sentence (nothing when it is blank or one is on its way).
    QCoro::Task<void> parse(QString text);
    // The steps of a parse: the sentence on its way, then its answer taken in.
    void began(const QString& sentence);
    void apply(const Json& answer);
    // The typed sentence, kept here for the field.
    void setText(const QString& text);
    // A sentence the recogniser heard: into the field, then parsed.
    void heardSentence(const QString& text);
    void remove(int index);
    // The dialog has gone: an answer still on its way is dropped.
    void close();
    // The add button: says what goes in and gives the lines to add (none without one).
    std::optional<QList<VoiceCartItem>> add();

    // ---- what the view reads
    struct Kept {
        int index;     // into lines()
        int position;  // among the kept lines
        PosVoiceLine line;
    };
    const std::optional<QList<PosVoiceLine>>& lines() const { return lines_; }
    const QSet<int>& removed() const { return removed_; }
    const QString& heard() const { return heard_; }
    const QString& text() const { return text_; }
    bool parsing() const { return parsing_; }
    bool closed() const { return closed_; }
    QList<Kept> kept() const;
    QList<VoiceCartItem> addable() const;
    int64_t total() const;
    // "Savatga qo'shish (N)".
    QString addLabel() const;
    // "N xil tovar topildi".
    QString countText() const;

signals:
    void changed();
    // The field's text was set from outside the field.
    void textSet(const QString& text);

private:
    QString text_;
    std::optional<QList<PosVoiceLine>> lines_;
    QSet<int> removed_;
    QString heard_;
    bool parsing_ = false;
    bool closed_ = false;
};

// The microphone orb: a 132-pixel circle, the accent gradient and the
// expanding ring while the voice listens, muted otherwise.
class MicOrb : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 132;
    // box: the square around the orb that the ring may grow into.
    MicOrb(bool listening, std::function<void()> onTap, int box, QWidget* parent = nullptr);
    // Asks the voice to listen; says why when it cannot.
    static QCoro::Task<void> toggle(Voice::OnResult onResult);
    bool listening() const { return listening_; }
    double ringScale() const { return ringScale_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool listening_;
    double ringScale_ = 1, ringOpacity_ = 0;
    anim::Loop* ring_ = nullptr;
};

// The ten sound bars, one widget with one loop: their motion repaints only them.
class PosVoiceBars : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCount = 10;
    static const int kHeights[kCount];
    static const int kOffsetsMs[kCount];
    explicit PosVoiceBars(bool listening, QWidget* parent = nullptr);
    // Each bar's height factor now (1 at rest).
    double factor(int i) const;
    anim::Loop* loop() const { return loop_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double t_ = 0;
    bool listening_;
    anim::Loop* loop_ = nullptr;
};

class PosVoice : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 940;
    static constexpr int kPanelWidth = 340;
    // Room around the orb for most of the ring's growth (it has faded by the edge).
    static constexpr int kOrbBox = 184;
    static constexpr int kCompactOrbBox = 144;
    // Below this window height the dialog takes its short form (less room
    // around the orb, smaller gaps), and its tiles scroll under the total.
    static constexpr int kShortWindow = 760;

    // Takes the state over.
    explicit PosVoice(PosVoiceState* state, QWidget* parent = nullptr);
    PosVoiceState* state() const { return state_; }
    QLineEdit* field() const { return field_; }
    bool compact() const { return compact_; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void fitWindow();
    void rebuildPanel();
    void rebuildResults();
    QWidget* tile(const PosVoiceState::Kept& k);

    PosVoiceState* state_;
    bool compact_ = false;
    QPointer<QWidget> watched_;
    QWidget* head_ = nullptr;
    QWidget* tiles_ = nullptr;
    QLineEdit* field_ = nullptr;
    QVBoxLayout* panelLay_ = nullptr;
    QWidget* panelBody_ = nullptr;
    QVBoxLayout* resultLay_ = nullptr;
    QWidget* resultBody_ = nullptr;
};

namespace PosKfs {
// "vRing": scale 1 -> 1.6, opacity 0.55 -> 0 (1800 ms).
const KfSpec& vRing();
// "vBar": height 1 -> 0.35 -> 1 (1100 ms).
const KfSpec& vBar();
// "vIn": 6 px to the left and back at 64 % to 72 % of 5 s.
const KfSpec& vIn();
} // namespace PosKfs

namespace pos_voice {

// The lines to add, in the order heard; none when the dialog was closed without adding.
QCoro::Task<std::optional<QList<VoiceCartItem>>> showPosVoice(QWidget* context);

} // namespace pos_voice
