#pragma once
// The owner's invitation page: the shop's promo code, the reward the service
// offers, the shops invited so far, and one button that copies an invitation
// and hands it to Telegram's share link.

#include "core/json.h"
#include "ui/ds_controls.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace referral {
struct Info {
    QString code, link, reward;
    int64_t invited = 0;
};
// GET /referral read leniently (wrong types count as absent).
Info read(const Json& answer);
// The invitation, in Uzbek Latin whatever the interface language; the reward
// part only when the reward is not blank.
QString inviteMessage(const QString& code, const QString& reward);
// What the clipboard receives: the message, and the link on its own line when there is one.
QString clipText(const QString& message, const QString& link);
// Telegram's share link with the invitation link and the message.
QString shareUrl(const QString& link, const QString& message);
} // namespace referral

class ReferralState : public QObject {
    Q_OBJECT
public:
    explicit ReferralState(QObject* parent = nullptr);
    bool copied() const { return copied_; }
    // Copies, then opens the share link; nothing here reports a failure.
    QCoro::Task<void> _share(QString message, QString link);

signals:
    void changed();

private:
    bool copied_ = false;
};

template <class T>
class Loader;
class QLabel;

class ShareButton : public DsTappable {
    Q_OBJECT
public:
    ShareButton(const QString& label, DsTap tap, QWidget* parent = nullptr);
    void setLabel(const QString& l);
    QString label() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* label_;
};

class ReferralView : public QWidget {
    Q_OBJECT
public:
    using Load = std::function<QCoro::Task<Json>()>;
    // Loads GET /referral; another load stands in for it in fixtures.
    explicit ReferralView(Load load = {}, QWidget* parent = nullptr);
    ReferralState* state() const { return state_; }
    Loader<Json>* loader() const { return loader_; }
    ShareButton* shareButton() const { return share_; }

private:
    QWidget* content(const referral::Info& info, std::function<QCoro::Task<>()> reload);
    ReferralState* state_;
    Loader<Json>* loader_;
    QPointer<ShareButton> share_;
};
