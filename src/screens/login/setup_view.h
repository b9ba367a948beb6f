#pragma once
// The new-shop setup: the shop's name, the owner's name, the kind of shop, an
// optional card number and the interface language, saved with PATCH /me
// before the first sign-in completes. A save that meets a terms requirement
// shows the terms acceptance in place of the form and saves again after it.

#include "core/json.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AuthFrame;
class DsButton;
class InputBox;
class QLabel;
class QVBoxLayout;

class SetupView : public QWidget {
    Q_OBJECT
public:
    using Done = std::function<QCoro::Task<void>(Json shop)>;
    // shop: the verify answer's shop (null counts as empty); onDone gets the shop
    // that PATCH /me answered; onBack is the terms step's sign-out.
    SetupView(Json shop, Done onDone, std::function<void()> onBack, QWidget* parent = nullptr);
    ~SetupView() override;

    // The languages offered, in order, with their fixed labels.
    static const QList<std::pair<QString, QString>>& languages();
    static constexpr const char* kPlaceholderName = "Mening do‘konim";

    QCoro::Task<void> finish_();
    // The body of the save for the values now in the form.
    Json body_() const;
    // The card field holds 1 to 15 digits.
    bool cardBad_() const;

    // Puts the view in a state as a save would (gallery): the banner, busy, the terms step.
    void preview_(const QString& error, bool busy, std::optional<QString> termsVersion = std::nullopt);
    void setShopType(const QString& id);
    void setLanguage(const QString& code);
    QString name() const { return name_; }
    QString owner() const { return owner_; }
    QString card() const { return card_; }
    QString shopType() const { return shopType_; }
    QString language() const { return language_; }
    QString savedCard() const { return savedCard_; }
    QString error() const { return error_; }
    bool busy() const { return busy_; }
    std::optional<QString> termsVersion() const { return termsVersion_; }
    // The terms step now shown (null on the form).
    QWidget* termsView() const;
    AuthFrame* frame() const;
    DsButton* startButton() const;

private:
    QWidget* buildForm_(bool wide);
    void redraw_();
    void fillTypes_();
    void showTermsOrForm_();

    Json shop_;
    Done onDone_;
    std::function<void()> onBack_;
    QString name_, owner_, card_;
    QString shopType_;
    QString language_;
    QString savedCard_;
    QString error_;
    bool busy_ = false;
    std::optional<QString> termsVersion_;

    QVBoxLayout* lay_ = nullptr;
    QPointer<AuthFrame> frame_;
    QPointer<QWidget> terms_;
    QPointer<DsButton> start_;
    QPointer<QWidget> types_;
    QPointer<InputBox> cardBox_;
    QPointer<QLabel> cardError_;
    QPointer<QVBoxLayout> bannerBox_;
};
