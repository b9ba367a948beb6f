#pragma once
// The assistant's panels beside the chat: the saved chats' rows and the
// new-chat button, and the quota's compact block and facts box.

#include "core/models/ai.h"
#include "ui/ds_controls.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace ai_screen {

// The add icon and "aiNewChat": accent and bobbing when primary, soft otherwise.
QWidget* newChatButton(std::function<void()> onTap, bool primary = false);
// The quota line, its bar and the left text with the reset (needs a status).
QWidget* quotaBlock(const AiStatus& status);
// The model the assistant runs on.
QWidget* quotaFacts(const QString& modelLabel);
// A chat's title: its own, else "aiChatNoTitle".
QString chatTitle(const AiChatRow& row);

} // namespace ai_screen

namespace anim {
class Loop;
}

// The quota's bar, 6 px high: the fill shrinks and regrows every 7 s and a shine crosses it every 3.5 s.
class AiQuotaBar : public QWidget {
    Q_OBJECT
public:
    AiQuotaBar(double ratio, QColor fill, QWidget* parent = nullptr);
    double ratio() const { return ratio_; }
    // The fill's width in this frame.
    double fillWidth() const;
    anim::Loop* growLoop() const { return grow_; }
    anim::Loop* shineLoop() const { return shine_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double ratio_;
    QColor fill_;
    anim::Loop* grow_ = nullptr;
    anim::Loop* shine_ = nullptr;
    double growT_ = 0, shineT_ = 0;
};

// A full-width text button in a colour of its own (muted, or the error colour).
class AiTextButton : public DsTappable {
    Q_OBJECT
public:
    AiTextButton(const QString& label, QColor color, int height, DsTap tap, QWidget* parent = nullptr);
    QString label() const { return label_; }
    void setOn(bool on);
    bool tapEnabled() const override { return hasTap() && on_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    QColor color_;
    bool on_ = true;
};

// One saved chat: its title and time. The desk form shows the delete button
// only under the pointer; the sheet's form always.
class AiChatRowView : public DsTappable {
    Q_OBJECT
public:
    AiChatRowView(const AiChatRow& row, bool current, bool sheet, std::function<void()> onOpen, std::function<void()> onDelete,
                  QWidget* parent = nullptr);
    bool hover() const { return hover_; }
    // The delete button; hidden on the desk while the pointer is away.
    QWidget* deleteButton() const { return delete_; }

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void setHover(bool on);
    bool current_, sheet_;
    bool hover_ = false;
    QWidget* delete_ = nullptr;
    QWidget* gap_ = nullptr;
};
