#pragma once
// The shop's own data: name, owner, address, the card number receipts and the
// customer display show, the shop type and a gold shop's price per gram of
// each purity. The phone is shown, not changed. A narrow form below a window
// of 1000, a desk form from there.

#include "core/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class DsButton;
class InputBox;
class QLabel;

namespace shop_info {
// A card number is bad while it holds 1 to 15 digits; empty and 16 are good.
bool cardBad(const QString& text);
// The purities a gold shop is shown, in order.
const QStringList& shownPurities();
// A stored price as the field shows it: grouped digits, empty below 1.
QString priceText(int64_t price);
// The desk form from a window of this width.
inline constexpr int kDeskFrom = 1000;
} // namespace shop_info

class ShopViewState : public QObject {
    Q_OBJECT
public:
    // Filled once from the session's shop (every field empty, "oziq", without one).
    explicit ShopViewState(QObject* parent = nullptr);

    QString name, ownerName, address, card;
    QString shopType = QStringLiteral("oziq");
    // Purity -> the price field's text: the six shown, then every other stored purity.
    QList<QPair<QString, QString>> gold;
    QString error;
    bool busy = false;
    QString phone;
    bool branch = false;

    bool _cardBad() const { return shop_info::cardBad(card); }
    bool canSave() const { return !_cardBad() && !name.trimmed().isEmpty(); }
    QString goldText(const QString& purity) const;
    void setGold(const QString& purity, const QString& text);
    void setShopType(const QString& id);
    // The name and card texts change the save rule only (no rebuild).
    void setName(const QString& t);
    void setCard(const QString& t);
    // What a save sends now.
    Json body() const;
    // The one write; a press while it runs does nothing.
    QCoro::Task<void> _save();

signals:
    // A rebuild is due (type, busy, error).
    void changed();
    // The save rule may have changed.
    void ruleChanged();
};

class ShopView : public QWidget {
    Q_OBJECT
public:
    explicit ShopView(QWidget* parent = nullptr);
    ShopViewState* state() const { return state_; }
    bool desk() const { return desk_; }
    DsButton* saveButton() const { return save_; }
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QWidget* narrowPage();
    QWidget* deskPage();
    QWidget* nameField();
    QWidget* ownerField();
    QWidget* addressField();
    QWidget* cardField();
    QWidget* typeTiles();
    QWidget* typeChips();
    QWidget* goldCard();
    QWidget* goldBoxes();
    // The save button, its card error and error line after a keystroke.
    void syncRule();
    bool pushed() const;

    ShopViewState* state_;
    QWidget* holder_;
    QPointer<QWidget> body_;
    QPointer<DsButton> save_;
    QPointer<InputBox> cardBox_;
    QPointer<QWidget> cardError_;
    QPointer<QWidget> cardErrorLine_;
    bool desk_ = false;
    bool pushed_ = false;
};
