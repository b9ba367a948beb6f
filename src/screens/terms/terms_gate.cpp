#include "screens/terms/terms_gate.h"

#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/session.h"
#include "shell/nav.h"
#include "ui/plain_label.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace terms {
void signOut() {
    Shell::instance().termsLater.clear();
    Shell::reset();
    Session::logout();
}
} // namespace terms

namespace {
Json acceptBody(const QString& version) {
    Json body = Json::object();
    body["version"] = version.toStdString();
    body["lang"] = I18n::lang().toStdString();
    return body;
}

QLabel* plainLabel(const QString& text, QWidget* parent, const char* name) {
    auto* l = ds::plainLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    return l;
}
} // namespace

TermsGate::TermsGate(const QString& version, std::optional<QString> effectiveAt, std::function<void()> later,
                     std::function<QCoro::Task<void>()> accepted, QWidget* parent)
    : QWidget(parent), version_(version), later_(std::move(later)), accepted_(std::move(accepted)) {
    setObjectName(QStringLiteral("termsGate"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(plainLabel(i18n::t(QStringLiteral("termsTitle")), this, "termsTitle"));
    if (effectiveAt && !effectiveAt->isEmpty())
        lay->addWidget(plainLabel(i18n::t(QStringLiteral("termsEffective"), {{QStringLiteral("date"), *effectiveAt}}),
                                  this, "termsEffective"));
    agree_ = new QCheckBox(i18n::t(QStringLiteral("termsAgree")), this);
    agree_->setObjectName(QStringLiteral("termsAgree"));
    lay->addWidget(agree_);
    error_ = plainLabel(QString(), this, "termsError");
    error_->setStyleSheet(QStringLiteral("color:#FF4D4F;"));
    error_->hide();
    lay->addWidget(error_);
    accept_ = new QPushButton(i18n::t(QStringLiteral("termsAccept")), this);
    accept_->setObjectName(QStringLiteral("termsAccept"));
    accept_->setEnabled(false);
    connect(agree_, &QCheckBox::toggled, this, [this](bool on) { accept_->setEnabled(on && !busy_); });
    connect(accept_, &QPushButton::clicked, this, [this] { async::detach(accept(), QStringLiteral("terms accept")); });
    lay->addWidget(accept_);
    if (later_) {
        auto* later = new QPushButton(i18n::t(QStringLiteral("termsLater")), this);
        later->setObjectName(QStringLiteral("termsLater"));
        connect(later, &QPushButton::clicked, this, [this] {
            auto action = later_;
            action();
        });
        lay->addWidget(later);
    }
    auto* out = new QPushButton(i18n::t(QStringLiteral("termsLogout")), this);
    out->setObjectName(QStringLiteral("termsLogout"));
    connect(out, &QPushButton::clicked, this, [] { terms::signOut(); });
    lay->addWidget(out);
    lay->addStretch(1);
}

QCoro::Task<void> TermsGate::accept() {
    if (busy_) co_return;
    QPointer<TermsGate> self(this);
    busy_ = true;
    accept_->setEnabled(false);
    error_->hide();
    QString failure;
    bool failed = false;
    try {
        co_await Api::post_(QStringLiteral("/me/terms/accept"), acceptBody(version_));
    } catch (const std::exception& e) {
        failed = true;
        failure = api::errorText(&e);
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    if (failed) {
        busy_ = false;
        accept_->setEnabled(agree_->isChecked());
        error_->setText(failure.isEmpty() ? i18n::t(QStringLiteral("error")) : failure);
        error_->show();
        co_return;
    }
    // The accepted action may replace this view; keep a copy of it.
    auto action = accepted_;
    co_await action();
    if (!self) co_return;
    busy_ = false;
}

TermsOwnerNeeded::TermsOwnerNeeded(std::function<QCoro::Task<void>()> retry, QWidget* parent)
    : QWidget(parent), retry_(std::move(retry)) {
    setObjectName(QStringLiteral("termsOwnerNeeded"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(plainLabel(i18n::t(QStringLiteral("termsOwnerNeeded")), this, "termsOwnerText"));
    auto* retryBtn = new QPushButton(i18n::t(QStringLiteral("termsRetry")), this);
    retryBtn->setObjectName(QStringLiteral("termsRetry"));
    connect(retryBtn, &QPushButton::clicked, this, [this, retryBtn] {
        retryBtn->setEnabled(false);
        QTimer::singleShot(kRetryBusyMs, retryBtn, [retryBtn] { retryBtn->setEnabled(true); });
        auto action = retry_;
        async::detach(action(), QStringLiteral("terms retry"));
    });
    lay->addWidget(retryBtn);
    auto* out = new QPushButton(i18n::t(QStringLiteral("termsLogout")), this);
    out->setObjectName(QStringLiteral("termsLogout"));
    connect(out, &QPushButton::clicked, this, [] { terms::signOut(); });
    lay->addWidget(out);
    lay->addStretch(1);
}
