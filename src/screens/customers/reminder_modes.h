#pragma once
// The four reminder modes of a customer (and the shop's default), their
// lookup and the chooser.

#include "ui/ds_controls.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

struct ReminderModeInfo {
    QString key;       // sent to and read from the server
    QString labelKey;  // the translation key of the name; + "Desc" gives the description
    QString icon;
    QString color;
};

namespace reminder_modes {
// off, soft, medium, call: the order of every chooser.
const QList<ReminderModeInfo>& modes();
// The mode whose key equals the text exactly; anything else gives "soft".
const ReminderModeInfo& reminderModeOf(const QString& key);
// The badge tone of the looked-up mode: off muted, medium warn, call bad, else accent.
QString badgeTone(const QString& key);
} // namespace reminder_modes

class ModeButton : public DsTappable {
    Q_OBJECT
public:
    ModeButton(const ReminderModeInfo& mode, bool selected, DsTap onTap, QWidget* parent = nullptr);
    QString key() const { return key_; }
    QString label() const { return label_; }
    bool selected() const { return selected_; }
    // The label as drawn at the current width (its lines joined by a space).
    QString shownLabel() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRectF labelBox() const { return QRectF(rect()).adjusted(6, 0, -6, 0); }

    QString key_, label_;
    bool selected_;
};

// The chooser; without onPick the buttons do not react.
class ModeGrid : public QWidget {
    Q_OBJECT
public:
    using PickFn = std::function<void(const QString& key)>;
    ModeGrid(const QString& value, PickFn onPick, QWidget* parent = nullptr);
    QList<ModeButton*> buttons() const { return buttons_; }
    QString description() const;

private:
    QList<ModeButton*> buttons_;
    class HintText* hint_ = nullptr;
};
