#pragma once
// The owner confirms or changes the type of the shop, which decides what the
// whole app offers for goods. A changed type is saved with PATCH /me; an
// unchanged one is not sent.

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QPair>
#include <QString>
#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedLayout;
class QGridLayout;
namespace decor { class OneShot; }

namespace onb_intro {
// The two colours of a type's tile, top left to bottom right; unknown ids take the last row's.
QPair<QColor, QColor> _typeColors(const QString& id);
// The one-sentence hint of a type in the current language; unknown ids take the last row's.
QString _typeHint(const QString& id);
// The hint box's title: "<type> uchun" / "Для: <type>".
QString _typeHintTitle(const QString& id);
// The type the screen opens with: the shop's, else the session's kept type, else "oziq"; unknown ids "oziq".
QString _initialType();
} // namespace onb_intro

class OnbShopType : public QWidget {
    Q_OBJECT
public:
    explicit OnbShopType(QWidget* parent = nullptr);
    ~OnbShopType() override;

    QString sel() const { return sel_; }
    QString orig() const { return orig_; }
    bool busy() const { return busy_; }

    void _select(const QString& id);
    // Shows the save in progress (the button's spinner) or not.
    void setBusy(bool on);
    // The hint's contents: the one shown (or coming in), and the one fading out during a change.
    QWidget* hintIncoming() const { return hintIn_; }
    QWidget* hintOutgoing() const { return hintOut_; }
    // The continue button: on to the ready screen, saving the type first when it changed.
    void _continue();

private:
    QCoro::Task<void> save(QString type);
    // `was`: the type selected before, whose card fades out of its selected look.
    QWidget* card(const QString& id, const QString& glyph, const QString& was);
    void buildGrid(const QString& was);
    void buildHint();
    void buildButton();
    void endHintFade();

    QString sel_, orig_;
    bool busy_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QGridLayout* grid_ = nullptr;
    QWidget* hintHost_ = nullptr;
    QWidget* hint_ = nullptr;
    // The hint's contents stacked in its box: the one coming in, and while they cross-fade the one going out.
    QStackedLayout* hintStack_ = nullptr;
    QPointer<QWidget> hintIn_, hintOut_;
    QWidget* buttonHost_ = nullptr;
    QWidget* button_ = nullptr;
    decor::OneShot* hintFade_ = nullptr;
};
