#pragma once
// The add-debt screen: a debt for a person named by hand (name, phone, amount,
// due date and note) or from one typed sentence that the service parses, with
// the customers who owe most recently beside them on a wide screen. The debt
// goes out with the name and the phone, never a customer id; the answer names
// the customer it was put on, which may be written otherwise than typed.

#include "core/json.h"
#include "core/models/customers.h"
#include "ui/ds_controls.h"
#include "ui/inputs/fields.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class BigAmountInput;
class InputBox;
namespace decor { class OneShot; }

namespace add_debt_screen {

// The success notice of a saved debt: the answer's customer name (else the
// typed one) and the amount; a second notice 1800 ms later when the debt went
// to a customer written otherwise, shown even after the screen has closed.
void _savedToast(const Debt& debt, const QString& name, double amount);
// The inline text of a failed save.
QString _failText(const std::exception_ptr& error);

inline constexpr int kWentToDelayMs = 1800;
// The delayed notices waiting now; shows those whose time has come (on the
// clock_ time; a manual clock waits for the test to call this).
int laterPending();
void checkLater();
// Drops the waiting notices (tests).
void resetLater();

} // namespace add_debt_screen

// One of the wide form's quick amounts: a stadium chip whose colours turn
// over 200 ms when it is selected or let go.
class QuickAmountChip_ : public DsTappable {
    Q_OBJECT
public:
    QuickAmountChip_(qint64 amount, DsTap onTap, QWidget* parent = nullptr);
    qint64 amount() const { return amount_; }
    QString label() const { return label_; }
    bool selected() const { return selected_; }
    void setSelected(bool on);
    // How far the colours have turned to the selected look (0..1).
    double selectedMix() const { return mix_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qint64 amount_;
    QString label_;
    bool selected_ = false;
    double mix_ = 0, from_ = 0;
    decor::OneShot* fade_ = nullptr;
};

// The form for a debt typed by hand.
class ManualMode_ : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::function<void()> onSaved;
        std::function<void()> onVoice;  // none in the wide layout
        bool wide = false;
    };
    explicit ManualMode_(Params p, QWidget* parent = nullptr);

    bool wide() const { return p_.wide; }
    QLineEdit* nameEdit() const;
    PhoneField* phoneField() const { return phone_; }
    QLineEdit* phoneEdit() const;
    BigAmountInput* amountInput() const { return amount_; }
    QLineEdit* amountEdit() const;
    QLineEdit* noteEdit() const;
    // The due date as dd.mm.yyyy (empty for none): the picker's controller.
    QLineEdit* dueField() const { return due_; }
    DsButton* saveButton() const { return save_; }
    QList<QuickAmountChip_*> quickChips() const { return chips_; }
    QString error() const { return error_; }
    bool busy() const { return busy_; }

    // Name, amount above 0 and nine national digits.
    bool complete() const;
    // The save button's text for a due field: with a date, " · ", the short
    // date and, in Uzbek, "gacha".
    static QString saveLabelFor(const QString& due);
    static const QList<qint64>& quickAmounts();

    QCoro::Task<void> _save();
    // Sets the name, amount and due date as the tour and the gallery write them.
    void setAmountText(const QString& t);
    // Brings what depends on the values up to date (the avatar, the chips, the
    // save button, the error).
    void sync();

signals:
    void synced();

private:
    QWidget* customerCard();
    QWidget* quickRow();
    QWidget* voiceButton();
    void syncAvatar();

    Params p_;
    InputBox* name_ = nullptr;
    PhoneField* phone_ = nullptr;
    BigAmountInput* amount_ = nullptr;
    InputBox* note_ = nullptr;
    QLineEdit* due_ = nullptr;
    QWidget* avatarBox_ = nullptr;
    QString avatarName_;
    QList<QuickAmountChip_*> chips_;
    DsButton* save_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QString error_;
    bool busy_ = false;
};

// The debt from a typed sentence: the sentence goes to the service, its
// reading is shown as tiles to confirm, a phone is asked for when needed.
class TextMode_ : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::function<void()> onSaved;
        bool wide = false;
    };
    struct Tile {
        QString caption, value;
        bool operator==(const Tile&) const = default;
    };
    explicit TextMode_(Params p, QWidget* parent = nullptr);
    ~TextMode_() override;

    bool wide() const { return p_.wide; }
    QString sentence() const;
    // Writes the sentence as typed (the tour, the gallery).
    void setSentence(const QString& text);
    QWidget* sentenceField() const { return sentenceView_; }
    PhoneField* phoneField() const { return phone_; }
    QString phoneText() const { return phoneText_; }
    const std::optional<Json>& result() const { return result_; }
    bool needPhone() const { return needPhone_; }
    bool parsing() const { return parsing_; }
    bool saving() const { return saving_; }
    QString error() const { return error_; }
    DsButton* analyzeButton() const { return analyze_; }
    DsButton* saveButton() const { return save_; }
    DsButton* resetButton() const { return reset_; }
    bool canAnalyze() const;
    bool canSave() const;

    // The side room of the wide hero's shadow: what stands beside the hero keeps it too.
    static QMargins wideInset();
    // The confirmation's tiles of a parse answer, in order.
    static QList<Tile> tilesOf(const Json& result);

    QCoro::Task<void> _parse();
    QCoro::Task<void> _save();
    void _reset();

    // The states as the gallery shows them.
    void applyResult(const Json& result, bool needPhone = false);
    void applyError(const QString& error);
    void applyParsing();

signals:
    void rebuilt();

private:
    void rebuild();
    void syncButtons();
    void syncHero();
    QWidget* narrowEntry();
    QWidget* wideEntry();
    QWidget* confirmation(const Json& result);
    void startParse();

    Params p_;
    QString sentence_, phoneText_;
    std::optional<Json> result_;
    bool needPhone_ = false, parsing_ = false, saving_ = false;
    QString error_;
    QVBoxLayout* below_ = nullptr;  // the confirmation and the error, rebuilt on each change
    QWidget* sentenceView_ = nullptr;
    QLineEdit* sentenceLine_ = nullptr;        // the wide entry's field
    QPlainTextEdit* sentenceText_ = nullptr;   // the narrow card's field
    QLabel* heroTitle_ = nullptr;
    QWidget* heroWave_ = nullptr;
    QWidget* heroDots_ = nullptr;
    QPointer<PhoneField> phone_;
    QPointer<DsButton> analyze_, save_, reset_;
};

// Up to six customers who owe, the newest activity first; hidden while
// loading, when none owes and when the list cannot be loaded.
class RecentDebtors_ : public QWidget {
    Q_OBJECT
public:
    struct Opts {
        bool autoLoad = true;  // false: the gallery hands the list in
    };
    explicit RecentDebtors_(Opts o, QWidget* parent = nullptr);
    explicit RecentDebtors_(QWidget* parent = nullptr) : RecentDebtors_(Opts{}, parent) {}

    static constexpr int kMax = 6;
    // Debtors only, newest last_activity first (missing last), at most six.
    static QList<Customer> pick(const QList<Customer>& all);
    // "Bugun" for an activity on the shop's today, else its day as dd.mm.yyyy.
    static QString dateText(const std::optional<QString>& lastActivity);

    const std::optional<QList<Customer>>& shownList() const { return list_; }
    void apply(const QList<Customer>& all);
    void applyFailure();
    QCoro::Task<void> _load();

signals:
    void rebuilt();

private:
    void rebuild();
    std::optional<QList<Customer>> list_;
    QVBoxLayout* lay_ = nullptr;
};

class AddDebtScreen : public QWidget {
    Q_OBJECT
public:
    struct Opts {
        bool autoLoad = true;  // false: the recent debtors wait for the gallery's list
    };
    static constexpr int kWideFrom = 900;

    explicit AddDebtScreen(std::function<void()> onSaved, QWidget* parent = nullptr);
    AddDebtScreen(std::function<void()> onSaved, Opts opts, QWidget* parent = nullptr);

    // "manual" or "text".
    QString mode() const { return mode_; }
    void setMode(const QString& mode);
    bool wide() const { return wide_; }
    ManualMode_* manualMode() const { return manual_; }
    TextMode_* textMode() const { return text_; }
    RecentDebtors_* recentDebtors() const { return recent_; }
    DsSegTabs* modeTabs() const { return tabs_; }
    int builds() const { return builds_; }

signals:
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuild();
    QWidget* wideLayout();
    QWidget* textLayout();

    std::function<void()> onSaved_;
    Opts opts_;
    QString mode_ = QStringLiteral("manual");
    bool wide_ = false;
    QVBoxLayout* lay_ = nullptr;
    QWidget* body_ = nullptr;
    QPointer<ManualMode_> manual_;
    QPointer<TextMode_> text_;
    QPointer<RecentDebtors_> recent_;
    QPointer<DsSegTabs> tabs_;
    int builds_ = 0;
};
