#include "screens/login/login_screen.h"

#include "core/i18n.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

LoginScreen::LoginScreen(const QString& message, QWidget* parent) : QWidget(parent), message_(message) {
    setObjectName(QStringLiteral("loginScreen"));
    auto* lay = new QVBoxLayout(this);
    auto* msg = new QLabel(message, this);
    msg->setObjectName(QStringLiteral("loginMessage"));
    msg->setTextFormat(Qt::PlainText);
    msg->setWordWrap(true);
    msg->setVisible(!message.isEmpty());
    lay->addWidget(msg);
    auto* phone = new QLineEdit(this);
    phone->setObjectName(QStringLiteral("loginPhone"));
    phone->setPlaceholderText(i18n::tx(QStringLiteral("Telefon raqam"), QStringLiteral("Номер телефона")));
    lay->addWidget(phone);
    lay->addStretch(1);
}
